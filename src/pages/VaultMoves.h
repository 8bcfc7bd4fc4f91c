#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace varnel {

// What the library pages use of Secure Mode's vault to move items into it. The application
// wires it to the vault model; every member must be set.
struct VaultServices {
    // Whether Secure Mode is on (asked before each item).
    std::function<bool()> isActive;
    // The mounted vault's folder; none while locked.
    std::function<std::optional<QString>()> mountPath;
    // The vault's bundle on the host disk; none without a chosen disk.
    std::function<std::optional<QString>()> bundlePath;
    // Moves one file or folder to the top of the mounted vault; answers on the main thread
    // with the failure's description, or none.
    std::function<void(const QString& path, std::function<void(const std::optional<QString>& error)> done)> moveIn;
    // Rescans the library, then Secure Mode's private roots; each answers when done.
    std::function<void(std::function<void()> done)> rescanLibrary;
    std::function<void(std::function<void()> done)> rescanSecure;
    // Secure Mode's lastError.
    std::function<void(const QString& error)> setLastError;
};

namespace vault_moves {

enum class Verdict {
    Move,           // may move
    AlreadyInVault, // left out silently
    Refused,        // the mount, the bundle, inside the bundle, a folder holding either, or gone
};

// The one check of every way into the vault (drop, row action, importer), by isPathInside
// (spellings and symbolic links resolved) with "/" boundaries: "Secure Vault 2" is not inside "Secure Vault".
// A cross-disk move copies then deletes, so moving the bundle or a folder holding it (or the
// mount) into the mount would destroy the vault.
Verdict canMoveIntoVault(const QString& path, const QString& mountPath, const std::optional<QString>& bundlePath);

// Whether `path` lies inside the mounted vault as it is spelled (nothing is read, so the
// window's thread may ask it of a disk that stopped answering): what the library pages leave
// out of a drop or a row's menu. The mount itself is not inside. The run checks every item again
// with canMoveIntoVault before moving it.
bool spelledInsideVault(const QString& path, const QString& mountPath);

struct Sorted {
    QStringList toMove;  // in the given order
    QStringList refused; // names (last path components), in the given order
};
Sorted sort(const QStringList& paths, const QString& mountPath, const std::optional<QString>& bundlePath);

// "Not moved into the vault: a, b".
QString refusedMessage(const QStringList& names);

} // namespace vault_moves

// One run of moves into the vault: the items one at a time, each followed by a library
// rescan and then Secure Mode's rescan; a failure goes to Secure Mode's lastError and the run
// goes on; items left when Secure Mode closes stay where they are. It belongs to nobody's
// page, so it outlives the page that started it; it deletes itself when done.
//
// Main thread only.
class VaultMoveRun : public QObject {
    Q_OBJECT
public:
    // Starts moving the items that canMoveIntoVault lets through; the refused ones are named in
    // lastError first. The items are checked on a worker (the check resolves their paths, and
    // their disk may not answer); the run starts when the check answers, unless nothing is
    // left to move or the vault was locked meanwhile.
    static void start(const QStringList& paths, VaultServices services);

signals:
    void finished();

private:
    VaultMoveRun(QStringList paths, VaultServices services);
    void moveNext();

    QStringList m_paths;
    VaultServices m_services;
    qsizetype m_next = 0;
};

} // namespace varnel
