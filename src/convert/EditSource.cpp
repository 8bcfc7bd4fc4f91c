/*
 * Asks ffprobe for a file's streams and turns its JSON answer into one EditSource. probeArguments
 * and parse belong together: a field that parse reads must also be requested there, or it silently
 * falls back to its default. Missing or malformed numbers give defaults, while a broken overall
 * structure gives no result at all. The size is stored as displayed, so the rotation has to be
 * known before the size is set.
 */
#include "convert/EditSource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

// A JSON number, or a string that as a whole reads as a decimal number.
std::optional<double> numberIn(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double number = value.toString().toDouble(&ok);
        if (ok && std::isfinite(number))
            return number;
    }
    return std::nullopt;
}

// Reads a fraction: "30000/1001" is about 29.97. A rate of "0/0", which ffprobe gives when it
// knows none, yields nothing and the caller uses 30.
std::optional<double> frameRateIn(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QStringList pieces = value.toString().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    bool numeratorOk = false;
    bool denominatorOk = false;
    const double numerator = pieces.at(0).toDouble(&numeratorOk);
    const double denominator = pieces.at(1).toDouble(&denominatorOk);
    if (!numeratorOk || !denominatorOk || !(numerator > 0) || !(denominator > 0))
        return std::nullopt;
    return numerator / denominator;
}

// Casting a double beyond the 64-bit range is undefined, so the value is first limited to 9.0e18,
// a little under the largest std::int64_t.
std::int64_t bitrateOf(double value)
{
    constexpr double limit = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(value, -limit, limit));
}

} // namespace

QStringList EditSource::probeArguments(const QString& path)
{
    return {"-v",
            "quiet",
            "-print_format",
            "json",
            "-show_entries",
            "format=duration,bit_rate:stream=codec_type,codec_name,width,height,bit_rate,avg_frame_rate:stream_side_"
            "data=rotation:stream_tags=rotate",
            path};
}

int EditSource::normalizedRotation(double degrees)
{
    if (!std::isfinite(degrees))
        return 0;
    auto r = static_cast<long long>(std::round(std::fmod(degrees, 360.0)));
    // Needed again after rounding, because 359.7 rounds up to 360 and must become 0. The steps
    // below then turn 270 into -90 and -180 into 180, so a half turn has a single form.
    r %= 360;
    if (r > 180)
        r -= 360;
    if (r < -179)
        r += 360;
    return static_cast<int>(r);
}

std::optional<EditSource> EditSource::parse(const QByteArray& json, const QString& path)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue streamsValue = root.value(QStringLiteral("streams"));
    if (!streamsValue.isArray() || streamsValue.toArray().isEmpty())
        return std::nullopt;
    const QJsonArray streams = streamsValue.toArray();
    // One entry that isn't an object rejects the whole answer, so the loop below can convert each
    // without checking.
    for (const QJsonValue& stream : streams) {
        if (!stream.isObject())
            return std::nullopt;
    }
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();

    std::optional<QJsonObject> video;
    bool hasAudio = false;
    bool otherStreams = false;
    for (const QJsonValue& value : streams) {
        const QString type = value.toObject().value(QStringLiteral("codec_type")).toString();
        // The first video stream is the picture. Later ones are ignored and don't count as other
        // streams.
        if (type == QLatin1String("video") && !video)
            video = value.toObject();
        hasAudio |= type == QLatin1String("audio");
        otherStreams |= type == QLatin1String("subtitle") || type == QLatin1String("data");
    }
    if (!video && !hasAudio)
        return std::nullopt;

    EditSource source;
    source.path = path;
    source.hasAudio = hasAudio;
    source.duration = numberIn(format.value(QStringLiteral("duration"))).value_or(0);
    source.lengthMayBeGuessed = !video || otherStreams;
    // Sound alone keeps the default 0 × 0 size, rate of 30 and bitrate of 0.
    if (!video)
        return source;

    source.hasVideo = true;
    double width = numberIn(video->value(QStringLiteral("width"))).value_or(0);
    double height = numberIn(video->value(QStringLiteral("height"))).value_or(0);
    std::optional<double> rotation;
    const QJsonValue sideData = video->value(QStringLiteral("side_data_list"));
    if (sideData.isArray()) {
        // The first side data entry with a readable rotation wins, and the older "rotate" tag is
        // consulted only when there is none.
        for (const QJsonValue& entry : sideData.toArray()) {
            if (const auto r = numberIn(entry.toObject().value(QStringLiteral("rotation")))) {
                rotation = *r;
                break;
            }
        }
    }
    if (!rotation) {
        // The tag counts clockwise, the display matrix anticlockwise.
        if (const auto tag = numberIn(video->value(QStringLiteral("tags")).toObject().value(QStringLiteral("rotate"))))
            rotation = -*tag;
    }
    source.rotation = normalizedRotation(rotation.value_or(0));
    // The stream's size is the stored one. A quarter turn, 90 or -90, shows 1920 × 1080 as 1080 ×
    // 1920.
    if (std::abs(source.rotation) % 180 == 90)
        std::swap(width, height);
    source.size = {width, height};
    source.frameRate = frameRateIn(video->value(QStringLiteral("avg_frame_rate"))).value_or(30);
    // The container's rate includes the sound, so it stands in just when the stream has none of
    // its own.
    if (const auto rate = numberIn(video->value(QStringLiteral("bit_rate"))))
        source.videoBitrate = bitrateOf(*rate);
    else if (const auto overall = numberIn(format.value(QStringLiteral("bit_rate"))))
        source.videoBitrate = bitrateOf(*overall);
    const QJsonValue codec = video->value(QStringLiteral("codec_name"));
    if (codec.isString())
        source.videoCodec = codec.toString();
    return source;
}

} // namespace varnel
