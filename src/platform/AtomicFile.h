#pragma once

#include <QByteArray>
#include <QString>

#include <stop_token>

namespace varnel {

// Writes whole files so that a reader sees either the old content or the new, never a mix:
// the data goes to a temporary name in the same folder, is flushed to disk, and is renamed
// over the target. The parent folder is created first. On failure the old file is untouched
// and the temporary file is removed. A symbolic link is written through: its final target
// gets the content and the link stays. Temporaries left by a process killed mid-write
// (".<name>.tmp-…", no longer locked by a writer) are removed at the first write into their
// folder. Safe from any thread (distinct targets).
class AtomicFile {
public:
    // A new file gets `newFileMode` (less the umask); a replaced file keeps its own mode.
    static bool write(const QString& path, const QByteArray& data, QString* error = nullptr, unsigned newFileMode = 0644);
};

// Moves a file or folder without ever replacing what already lies at the destination.
enum class MoveOutcome {
    Moved,
    DestinationExists,
    Failed,
};

struct MoveResult {
    MoveOutcome outcome = MoveOutcome::Failed;
    QString error; // user-readable when outcome != Moved
    bool ok() const { return outcome == MoveOutcome::Moved; }
};

class FileMove {
public:
    // renameat2(RENAME_NOREPLACE) where the file system has it, else link + unlink; across
    // file systems the file is copied to a temporary name beside the destination, renamed
    // into place without replacing, and the source deleted. Folders cannot be moved across
    // file systems. The parent of `to` must exist. A stop request during a copy removes the
    // partial copy and leaves the source as it was.
    static MoveResult moveNoReplace(const QString& from, const QString& to, std::stop_token stop = {});

    // The name of a move's copy in progress of `fileName`, hidden beside its destination:
    // ".<fileName>.move-<random, base 36>".
    static QString copyName(const QString& fileName);
    // Copies what is left of the open file `source` into the open file `target` in steps of
    // 1 MiB, so that a stop request ends it soon; then gives `target` the source's permissions
    // and flushes it to disk. False on failure or stop; `target` may then hold part of the data.
    static bool copyData(int source, int target, const std::stop_token& stop);
};

} // namespace varnel
