#pragma once

#include "mediaedit/EditRules.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace varnel {

// What one ffprobe reading of a file tells an edit. A plain value; any thread.
struct EditSource {
    QString path;
    PictureSize size;         // as displayed: swapped for a quarter turn; 0 × 0 without video
    double duration = 0;      // seconds; 0 when absent
    std::int64_t videoBitrate = 0; // the video stream's, else the container's, else 0
    bool hasVideo = false;
    bool hasAudio = false;
    int rotation = 0;         // degrees in -179…180, anticlockwise positive
    double frameRate = 30;
    std::optional<QString> videoCodec;
    // The container's length may be a guess: it holds a stream an edit doesn't carry (a
    // subtitle, a chapter track, data) that may run past the sound and picture, or it has no
    // picture, where ffmpeg estimates a file without an index from its bit rate (an MP3
    // without a Xing header, ADTS AAC).
    bool lengthMayBeGuessed = false;
    // `duration` was read from the packets of its sound and picture.
    bool lengthMeasured = false;

    bool operator==(const EditSource&) const = default;

    static QStringList probeArguments(const QString& path);
    // Nothing for output that isn't ffprobe's JSON with at least one video or audio stream.
    static std::optional<EditSource> parse(const QByteArray& json, const QString& path);
    // Rounds and brings a rotation into -179…180.
    static int normalizedRotation(double degrees);
};

} // namespace varnel
