#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QObject;

namespace varnel {

// Whether a file ffmpeg wrote is whole, before anything takes it: its final name, an
// original's place, the decode cache, a phone's stream. ffmpeg 5.1 can exit with status 0
// when the disk filled and its output is cut or empty, sometimes without a word, and a cut
// file's header may still claim the whole length. So the file itself is read back: it opens,
// holds the streams the run was to write, and its packets reach the length the run was to
// write. A CAF file's data chunk must carry its size and lie within the file; an HLS playlist
// must end, and each segment it lists must be there in full (one listed as lasting 0 s may be
// empty: a start at or past the end has nothing to play). A write of tags must find them in the
// file as its format reads them back: a format may keep none of them (ADTS, MPEG-TS) or only
// some, and ffmpeg writes it without a word.
//
// A problem found while the output's file system is full reads "No space left on device",
// the reason the user can act on.
//
// Threads: the *Blocking forms and hlsProblem on worker threads only (they run ffprobe or
// read whole folders); check() from any thread; cafIsWhole() anywhere.
class OutputCheck {
public:
    // How far an output may fall short of the length its sources hold.
    enum class Margin {
        copy,     // a stream copy: timestamps' rounding, never a frame (kCopyToleranceSeconds)
        reencode, // leastFor: an encoder's padding, a frame or a container's rounding
        join,     // kJoinShare of the parts: each part's own edges may move
    };

    // A tag a write asked for: its key ("title", "artist", "album", "genre") and its value; an
    // empty value asks for the tag to be gone.
    struct Tag {
        QString key;
        QString value;
    };

    // What a run was to write.
    struct Expected {
        double leastSeconds = 0; // its media lasting at least this long is whole; 0: see sources
        bool audio = false;      // it must hold an audio stream
        bool video = false;      // it must hold a picture stream other than a cover picture
        // With neither: at least one audio or picture stream.
        //
        // The files whose sound and picture the output carries, in order. When the output
        // falls short of leastSeconds (or leastSeconds is 0), they decide: the output is whole
        // when it lasts what they hold of the kinds it carries (its sound alone for an
        // audio-only output), less sourceStart, at most sourceSpan, within `margin`. A
        // container's own figure may be a guess or cover a stream the output doesn't carry
        // (a subtitle, a chapter track, a longer picture); their packets are what counts.
        QStringList sources;
        double sourceStart = 0; // seconds of the first source before the output's start
        double sourceSpan = 0;  // the output's planned length; 0: to the sources' end
        Margin margin = Margin::reencode;
        // A stream copy must also hold every kind of stream its sources hold.
        //
        // The tags the output must hold (tagProblem); none: its tags aren't read.
        QList<Tag> tags;
    };

    struct Problem {
        enum class Kind { Unreadable, MissingStream, TooShort, TagsNotKept };
        Kind kind = Kind::Unreadable;
        bool diskFull = false;
        QString text; // shown to the user; fullDiskText() when diskFull
    };

    // The first start and the last end of one kind of stream's packets, in seconds.
    struct Span {
        double start = 0;
        double end = 0;
        bool present = false;
        double seconds() const { return present ? end - start : 0; }
    };

    // What a media file holds, read from its packets.
    struct Measured {
        Span sound;
        Span picture; // a picture stream other than a cover picture
        bool audio = false;
        bool video = false;
        double seconds = 0; // from the first start to the last end of its sound and picture
        // The sound its packets carry but mark to be dropped at its edges (an MP3's encoder
        // delay and padding, Opus's pre-skip, AAC priming read by ffprobe): within the span,
        // never heard. The most of any of its sound streams; 0 where a movie's own index
        // placed the span (its edit list already leaves it out).
        double soundPaddingSeconds = 0;
        qint64 soundPackets = 0;
        qint64 picturePackets = 0;
        bool timed = true; // false: only counted (countBlocking), the spans unknown
        // From the first start to the last end of the kinds asked for.
        double secondsOf(bool withSound, bool withPicture) const;
    };

    // How many packets a stream copy may lack per kind of stream: a container's rounding at
    // its edges, never a cut, which loses at least a write's worth.
    static constexpr qint64 kCopyPacketTolerance = 2;

    // How far a stream copy may fall short of its source: timestamps' rounding, never a frame.
    static constexpr double kCopyToleranceSeconds = 0.05;
    // The least share of its parts' length a join must reach, less the padding the parts'
    // packets carry (Measured::soundPaddingSeconds): a join that decodes its parts drops it.
    static constexpr double kJoinShare = 0.95;
    // The least length of a re-encoded output of `expectedSeconds`: an encoder's padding, a
    // frame more or less or a container's rounding may move it by up to 0.5 s or 1 %.
    static double leastFor(double expectedSeconds);
    // The least length of an output of `expectedSeconds` within `margin`.
    static double least(double expectedSeconds, Margin margin);
    // The expectation of a stream copy of `source`: its streams and its length.
    static Expected copyOf(const QString& source);

    static QString fullDiskText();
    // The reason a failed run of a tool that was writing `output` gives the user: when the
    // output's disk is full (the tool says so, or the file system has no room left),
    // fullDiskText() alone, which names no hidden temporary; else the tool's `text`. Asks the
    // output's file system: worker threads only.
    static QString runFailureTextBlocking(const QString& output, const QString& text);
    // runFailureTextBlocking from the main thread: the file system is asked on a worker nobody
    // waits for, and `done` gets the text on `context`'s thread (while it lives). A file system
    // that doesn't answer within kFullDiskCheckWait counts as not full: the tool's text.
    static void runFailureText(const QString& output, const QString& text, QObject* context,
                               std::function<void(const QString&)> done);
    static constexpr std::chrono::milliseconds kFullDiskCheckWait{std::chrono::seconds(2)};

    // The streams and the length of `file`, none when it can't be read. The header alone of a
    // whole PCM CAF file, or a QuickTime / ISO movie's own index (movie_index::measure); else
    // one ffprobe read of its packets, kept to the input guard's local demuxers (the demuxer
    // it names is kept as the guard's verdict). Kept per file identity
    // (InputVerdicts::Identity): an unchanged file is read once.
    static std::optional<Measured> measureBlocking(const QString& ffprobe, const QString& file);
    // The streams and packet counts of `file` without their times: what a stream copy's
    // output is held to against its source's counts. Cheaper than measureBlocking (ffprobe
    // prints no line per packet); kept per identity as measureBlocking's are.
    static std::optional<Measured> countBlocking(const QString& ffprobe, const QString& file);
    // The ffprobe read alone of measureBlocking (`timed`) or countBlocking, never kept: what
    // the in-process readers answer as.
    static std::optional<Measured> packetPassBlocking(const QString& ffprobe, const QString& file, bool timed);

    // A file's tags as ffprobe reads them back: its container's and each stream's, keys in
    // lower case.
    struct FileTags {
        QHash<QString, QString> container;
        QList<QHash<QString, QString>> streams;
    };
    // countBlocking and the file's tags in the same ffprobe read (a movie's counts come from its
    // own index and the read is of its tags alone); none when it can't be read.
    static std::optional<std::pair<Measured, FileTags>> countWithTagsBlocking(const QString& ffprobe,
                                                                             const QString& file);
    // The tags of `asked` that `held` lacks, as a TagsNotKept problem; none when it holds them
    // all. A value is held where the container or a stream has it under its key; an empty one
    // is held where no value is left under its key in the container (in the streams for a
    // file whose container keeps no tags, as Ogg). A genre that opens with a number is held by
    // any value: ID3 reads it as that number's genre name.
    static std::optional<Problem> tagProblem(const QList<Tag>& asked, const FileTags& held);
    // The problem with `output`, or none when it is whole.
    static std::optional<Problem> problemBlocking(const QString& ffprobe, const QString& output, const Expected& expected);
    // problemBlocking for a stream copy of one source: the same kinds of streams, and as many
    // packets of each kind (within kCopyPacketTolerance).
    static std::optional<Problem> copyProblemBlocking(const QString& ffprobe, const QString& output,
                                                      const Expected& expected);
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
