#pragma once

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace varnel {

// Whether a file ffmpeg wrote is whole, before anything takes it: its final name, an
// original's place, the decode cache, a phone's stream. ffmpeg 5.1 can exit with status 0
// when the disk filled and its output is cut or empty, sometimes without a word, and a cut
// file's header may still claim the whole length. So the file itself is read back: it opens,
// holds the streams the run was to write, and its packets reach the length the run was to
// write. A CAF file's data chunk must carry its size and lie within the file; an HLS playlist
// must list its segments and end, and each segment must be there in full.
//
// A problem found while the output's file system is full reads "No space left on device",
// the reason the user can act on.
//
// Threads: the *Blocking forms and hlsProblem on worker threads only (they run ffprobe or
// read whole folders); check() from any thread; cafIsWhole() anywhere.
class OutputCheck {
public:
    // What a run was to write.
    struct Expected {
        double leastSeconds = 0; // its media must last at least this long; 0: not checked
        bool audio = false;      // it must hold an audio stream
        bool video = false;      // it must hold a picture stream other than a cover picture
        // With neither: at least one audio or picture stream.
    };

    struct Problem {
        enum class Kind { Unreadable, MissingStream, TooShort };
        Kind kind = Kind::Unreadable;
        bool diskFull = false;
        QString text; // shown to the user; fullDiskText() when diskFull
    };

    // What a media file holds, read from its packets.
    struct Measured {
        double seconds = 0; // from the first start to the last end of its sound and picture packets
        bool audio = false;
        bool video = false; // a picture stream other than a cover picture
    };

    // How far a stream copy may fall short of its source: timestamps' rounding, never a frame.
    static constexpr double kCopyToleranceSeconds = 0.05;
    // The least length of a re-encoded output of `expectedSeconds`: an encoder's padding, a
    // frame more or less or a container's rounding may move it by up to 0.5 s or 1 %.
    static double leastFor(double expectedSeconds);
    // The expectation of a stream copy of `source`: its streams, its length less
    // kCopyToleranceSeconds.
    static Expected copyOf(const Measured& source);

    static QString fullDiskText();

    // The streams and the length of `file` (through the input guard's demuxer); none when it
    // can't be read.
    static std::optional<Measured> measureBlocking(const QString& ffprobe, const QString& file);
    // The problem with `output`, or none when it is whole.
    static std::optional<Problem> problemBlocking(const QString& ffprobe, const QString& output, const Expected& expected);
    // The problem with an HLS output: the playlist at `playlist` and the segments it lists.
    static std::optional<Problem> hlsProblem(const QString& playlist);

    // problemBlocking on a worker with the located ffprobe; `done` runs on `context`'s thread
    // (the application's when null) and not at all once `context` is gone.
    static void check(const QString& output, const Expected& expected,
                      std::function<void(const std::optional<Problem>&)> done, QObject* context = nullptr);

    // hlsProblem on a worker, answered as check() answers.
    static void checkHls(const QString& playlist, std::function<void(const std::optional<Problem>&)> done,
                         QObject* context = nullptr);

    // Whether the CAF file at `path` has a data chunk with its size set that ends within the
    // file. Reads only the chunk heads.
    static bool cafIsWhole(const QString& path);
};

} // namespace varnel
