#pragma once

#include "library/TrackMetadata.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <chrono>
#include <optional>

namespace varnel {

// Reads duration, title, artist, album and genre of one media file with ffprobe, for the
// formats TagLib doesn't handle (the ffmpeg and videoPending tiers) and as a fallback. Uses
// the ffprobe that is already there (ToolInstaller::locate); never installs or probes it.
// Nothing when ffprobe is missing, fails or answers something unreadable, or when the path
// isn't a regular file (a FIFO, a device; checked on an opened descriptor, RegularFile), so
// the caller can fall back to TrackMetadata::read. ffprobe reads with the input guard's local
// demuxers only (MediaInputGuard::localProbe), so it never opens what a list names, and the
// demuxer it found is kept for the guard (InputVerdicts). A read that takes longer than its
// time limit (30 s) is stopped and gives nothing: a file can't hold up a library scan.
class TagReader {
public:
    // Any thread; ffprobe runs on the utility pool and the calling thread is never blocked.
    static QFuture<std::optional<TrackMetadata>> read(const QString& path);
    // Worker threads only: locates ffprobe and waits for it.
    static std::optional<TrackMetadata> readBlocking(const QString& path);
    // Worker threads only, with the ffprobe to run.
    static std::optional<TrackMetadata> readBlocking(const QString& path, const QString& ffprobe);

    // The arguments given to ffprobe for `path`.
    static QStringList arguments(const QString& path);
    // The metadata in ffprobe's "-show_format" JSON: only "format"."duration" (a string
    // holding a number) and "format"."tags" (string members, names compared in lower case;
    // "artist" before "album_artist"; each text cut with cappedTagText). Nothing when the
    // document has no "format" object, or when its "format_name" is one the input guard
    // refuses (MediaInputGuard): the library's per-file read is also its guard, no second
    // probe.
    static std::optional<TrackMetadata> parse(const QByteArray& json);

    // Tests shorten the time limit of every later read; std::nullopt restores
    // ToolJobBounds::kProbeTimeLimit.
    static void setTimeLimitForTesting(std::optional<std::chrono::milliseconds> limit);
};

} // namespace varnel
