#pragma once

#include "mediatools/MediaStreams.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace varnel {

// What streams a media file holds (ffprobe), and whether its picture decodes (GStreamer).
class StreamProbe {
public:
    using StreamsCompletion = std::function<void(std::optional<MediaStreams>)>;
    using DecodeCompletion = std::function<void(std::optional<bool>)>;

    // Looks up ffprobe (never installs it) and reads the file's streams; no value when
    // ffprobe is missing, fails or prints something else than the expected JSON. Call from
    // the main thread; `done` runs there, unless `context` is gone.
    static void streams(const QString& path, StreamsCompletion done, QObject* context = nullptr);

    // True when a frame of the first video stream decodes (GStreamer, within 5 s), false when
    // none does, no value when the file has no video stream or can't be read. Call from the
    // main thread; `done` runs there.
    static void videoTrackDecodes(const QString& path, DecodeCompletion done, QObject* context = nullptr);

    // The ffprobe arguments for `path`.
    static QStringList arguments(const QString& path);
    // The streams in ffprobe's JSON report. Pure; any thread.
    static std::optional<MediaStreams> parse(const QByteArray& json);
};

} // namespace varnel
