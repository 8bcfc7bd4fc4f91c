#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>
#include <sys/types.h>

namespace varnel {

struct VaultMoveResult {
    std::optional<QString> destination; // where the item now lies; none on failure
    QString error;                      // why not, when it failed or stopped
};

// The file work of moving items into the mounted vault, for the vault's one move thread.
//
// Every step works through descriptors, from the vault's root opened once at the start and
// checked to lie on the vault's mount (its device); each folder made on the way is checked the
// same way. So once the vault is detached, nothing lands in the bare mount-point folder: the
// work goes on into the vault or fails.
//
// Only folders and regular files are moved; anything else (a FIFO, a device, a socket, a link)
// stays at the source, and so does the folder holding it. A file is opened without blocking,
// its type checked on the descriptor, copied under a hidden name (FileMove::copyName) into the
// vault's work folder kWorkFolderName, flushed, renamed from there into place without replacing
// anything, and only then deleted where it was, provided it is still the file that was copied
// (same device, inode, size and modification time); otherwise it stays there too. A stop
// request ends the walk that sizes the vault at once and a copy within 1 MiB; the hidden copy
// is removed, the file in hand stays where it was and nothing more is moved (a folder may be
// split between the two places). Any thread; one at a time per vault.
class VaultMove {
public:
    // The hidden folder at the vault's root that holds the copies in progress, and nothing else.
    static constexpr const char* kWorkFolderName = ".Olvex Varnel Moves";
    // Called on the move thread with a file's source path once its copy is in place, before the
    // source is checked and deleted.
    using CopyPlaced = std::function<void(const QString& source)>;

    // Moves `source` (a file or a folder) to the top of the vault mounted at `mountPath` whose
    // mount has `device`, under the first free name (reservedNames() never), unless the vault's
    // files and the source together would pass `ceilingBytes` ("No space left on device"). What
    // stayed at the source is named in the error, with no destination; a move cut short (a full
    // disk, a stop) says why (the system's reason), which files had moved and that the rest
    // stayed.
    static VaultMoveResult moveIn(const QString& source, const QString& mountPath, dev_t device, qint64 ceilingBytes,
                                  const std::stop_token& stop, const CopyPlaced& placed = {});
    // Empties the work folder of the copies that moves cut short by a crash left there.
    static void removeCutShortCopies(const QString& mountPath, dev_t device, const std::stop_token& stop);
    // Deletes the folder of the session's copies (VaultWorkFolder) with everything in it, from
    // the vault's root on `device`: once the vault is detached, nothing is touched.
    static void removeSessionCopies(const QString& mountPath, dev_t device);

    // The names the program itself uses at the vault's root (the work folders of the session's
    // copies and of the moves, the converted copies' and the replaced originals' folders): a
    // moved item never takes one, whether or not it is there yet, since what the program puts
    // there it also empties.
    static QStringList reservedNames();
    // The first name free in the open folder `folder` for `fileName` (clip.mp4, clip 2.mp4,
    // clip 3.mp4; a.tar.gz → a.tar 2.gz; notes → notes 2), none of `reserved` taken.
    static QString freeName(int folder, const QString& fileName, const QStringList& reserved = {});
};

} // namespace varnel
