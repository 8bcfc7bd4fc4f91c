#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace varnel {

// The key-frame times of a video's first video stream, in seconds, from ffprobe's packet
// list. The editor snaps cuts made without re-encoding to them.
class KeyframeReader {
public:
    using Completion = std::function<void(QList<double> secondsAscending)>;

    // Looks up ffprobe (never installs it) and lists the key frames; every failure gives an
    // empty list. Call from the main thread; `done` runs there, unless `context` is gone.
    static void read(const QString& path, Completion done, QObject* context = nullptr);

    // The ffprobe arguments for `path`.
    static QStringList arguments(const QString& path);
    // The key-frame times in ffprobe's "pts_time,flags" lines, ascending, duplicates kept.
    // Pure; any thread.
    static QList<double> parse(const QString& text);
};

} // namespace varnel
