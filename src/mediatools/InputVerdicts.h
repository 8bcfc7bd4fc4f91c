#pragma once

#include <QString>

#include <optional>

#include <sys/types.h>

namespace varnel {

// The input guard's verdicts: the demuxer a local file was found to be read with, kept per
// file as it was when probed (device, inode, size, modification time). A run that follows a
// probe of the same unchanged file then costs no second probe, whoever probed it (the guard,
// or a caller's own ffprobe read that names the container); a file that changes has another
// identity and is probed anew. A verdict only ever pins a run to a demuxer the guard allows,
// so a stale one can't make a list readable. Holds at most kCapacity files; past that the
// oldest verdict goes. Any thread.
class InputVerdicts {
public:
    static constexpr qsizetype kCapacity = 512;

    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const Identity&) const = default;
    };

    // The identity of the regular file at `path`, opened without blocking; none for a file
    // that can't be opened or isn't a regular file (a FIFO, a device, a folder).
    static std::optional<Identity> identify(const QString& path);
    // The identity of the file open at `descriptor`; none when it can't be read.
    static std::optional<Identity> identifyOpened(int descriptor);

    // The demuxer kept for `file`, if any.
    static std::optional<QString> format(const Identity& file);
    // Keeps `format` for the file at `path` when it still is `probed`, the identity it had
    // when its probe started; a file changed meanwhile keeps nothing.
    static void remember(const QString& path, const Identity& probed, const QString& format);
};

} // namespace varnel
