#pragma once

#include <QString>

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
// A file is copied beside its destination under a hidden name (FileMove::copyName), flushed,
// renamed into place without replacing anything, and only then deleted where it was. A stop
// request ends the walk that sizes the vault at once and a copy within 1 MiB; the hidden copy
// is removed, the file in hand stays where it was and nothing more is moved (a folder may be
// split between the two places). Any thread; one at a time per vault.
class VaultMove {
public:
    // Moves `source` (a file or a folder) to the top of the vault mounted at `mountPath` whose
    // mount has `device`, under the first free name, unless the vault's files and the source
    // together would pass `ceilingBytes` ("No space left on device").
    static VaultMoveResult moveIn(const QString& source, const QString& mountPath, dev_t device, qint64 ceilingBytes,
                                  const std::stop_token& stop);
    // Removes the hidden copies that moves cut short by a crash left anywhere in the vault.
    static void removeCutShortCopies(const QString& mountPath, dev_t device, const std::stop_token& stop);

    // The first name free in the open folder `folder` for `fileName` (clip.mp4, clip 2.mp4,
    // clip 3.mp4; a.tar.gz → a.tar 2.gz; notes → notes 2).
    static QString freeName(int folder, const QString& fileName);
};

} // namespace varnel
