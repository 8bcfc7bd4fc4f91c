#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

// Where the copies made from a file in the mounted vault are written: decoded audio, prepared
// video copies and their subtitles, the part files ffmpeg writes for them and the editor's
// frames. They stay inside the vault, in a hidden folder at its root that the library, the
// vault's browser and the server never list (they skip hidden names), so nothing made from a
// vault file lies in the clear on another disk. Secure Mode empties the folder at each unlock
// (what a crash or a quit left) and when it is left.
//
// The mounted vault is the one Secure Mode tells the lower floors (SecureModeState::vaultPath),
// which is read on the main thread only. Deciding whether a file lies in the vault may resolve
// its path, and making the folder writes to the vault's disk; either may wait on a disk that
// stopped answering, so the main thread takes a SecurePlaces copy and a worker decides and makes
// with it.
namespace VaultWorkFolder {

inline constexpr const char* kName = ".Olvex Varnel Session Copies";

// What SecureModeState told at one moment, for a worker to decide with.
struct SecurePlaces {
    bool active = false;
    QStringList privateFolders;
    std::optional<QString> vault;

    // The private folders, then the vault; empty while the mode is off.
    QStringList roots() const;
    // SecureModeState now. Main thread.
    static SecurePlaces now();
};

// The work folder of the vault mounted at `mountPath` (no file-system change).
QString pathIn(const QString& mountPath);

// The mounted vault of `places`, when Secure Mode is on and `source` lies in it, reached by its
// own path or through symbolic links; none otherwise. Resolves `source` unless it is spelled in
// the vault: any thread, a worker for a user's file.
std::optional<QString> vaultHolding(const SecurePlaces& places, const QString& source);

// `relative` inside the work folder of the vault mounted at `mountPath`, made with its missing
// parents (the work folder 0700) while that vault is the one `places` tells mounted: the empty
// mount-point folder a detached vault leaves never gets a folder in the clear. Empty, with
// *error, otherwise. Writes to the vault's disk: any thread, a worker in practice.
QString make(const SecurePlaces& places, const QString& mountPath, const QString& relative, QString* error);

// Deletes the work folder of the vault mounted at `mountPath` with everything in it. Failures
// are ignored.
void empty(const QString& mountPath);

} // namespace VaultWorkFolder
} // namespace varnel
