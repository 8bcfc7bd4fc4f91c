#pragma once

#include <QFuture>
#include <QSizeF>
#include <QString>

namespace varnel::media {

// What GStreamer's discoverer tells of a media file: its length and the picture as it is
// shown. Every field stays 0 when the file can't be read, isn't a regular file (a FIFO, a
// device), has no such stream, or the discoverer runs out of time.
struct MediaFacts {
    static constexpr int kTimeoutMs = 10000;

    double durationSeconds = 0;
    // The first video stream's width times its pixel aspect ratio by its height, the sides
    // swapped when its orientation tag turns it a quarter; empty without a video stream.
    QSizeF pictureSize;

    bool operator==(const MediaFacts&) const = default;

    // Blocking for up to kTimeoutMs; any thread.
    static MediaFacts discover(const QString& path);
    // discover() on a worker thread of its own pool, so slow files don't hold Qt's global pool;
    // nothing waits for that pool at quit (unjoined_pool).
    static QFuture<MediaFacts> discoverLater(const QString& path);
};

} // namespace varnel::media
