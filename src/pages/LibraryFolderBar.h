#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QTimer;

namespace olvex {
class OlvexButton;
}

namespace varnel {

class LibraryModel;
class SecureModeLink;
struct LibraryPageHooks;

// The strip above every Library page. Outside Secure Mode: the watched folders as removable
// chips (or a hint when there are none), the last-scan line with "Rescan" (or "Scanning…"
// while a scan runs) and "Add Folders…". While Secure Mode is on: the vault's badge (or its
// progress text), the private folders as gold chips, "Move Files In…" while the vault is
// mounted (a confirmation, then a VaultMoveRun), "Special Folder…" and "Rescan".
//
// The last-scan line follows the library's changes and refreshes each minute. Main thread
// only; the models and the hooks must outlive the bar.
class LibraryFolderBar : public QWidget {
    Q_OBJECT
public:
    enum class PickKind { folders, filesAndFolders };
    // Asks the user for several folders (or files and folders); empty when cancelled.
    using Picker = std::function<QStringList(QWidget* parent, PickKind kind)>;
    static Picker defaultPicker();
    // Asks to move the picked items into the vault and calls `confirmed` on yes.
    using VaultConfirm = std::function<void(const QStringList& items, std::function<void()> confirmed)>;

    LibraryFolderBar(LibraryModel& library, SecureModeLink& secure, const LibraryPageHooks& hooks, Picker picker,
                     QWidget* parent = nullptr, VaultConfirm confirmVault = {});

    // What the bar shows now, for tests: the chips' folder names, the status text, the
    // buttons shown (by title).
    QStringList chipNames() const;
    QString statusText() const;
    bool showsRescan() const;
    QString hintText() const;
    QStringList shownButtons() const;

    // The buttons' actions.
    void addFolders();
    void addSpecialFolders();
    void moveFilesIn();
    void rebuild();

private:
    void refreshStatus();
    bool vaultMounted() const;

    LibraryModel& m_library;
    SecureModeLink& m_secure;
    const LibraryPageHooks& m_hooks;
    Picker m_picker;
    VaultConfirm m_confirmVault;
    QHBoxLayout* m_chips;
    QWidget* m_chipsHolder;
    QWidget* m_chipsScroll;
    QLabel* m_hint;
    QLabel* m_vaultBadge;
    QLabel* m_vaultStatus;
    QLabel* m_status;
    olvex::OlvexButton* m_rescan;
    olvex::OlvexButton* m_addFolders;
    olvex::OlvexButton* m_moveIn;
    olvex::OlvexButton* m_specialFolder;
    QTimer* m_minuteTimer;
};

} // namespace varnel
