/*
 * Decides whether a media file's streams can be copied or must be transcoded, and builds the
 * ffmpeg argument lists that do it. One path starts from probed streams: audioAction gives both
 * decisions as a pair and remuxArguments turns them into a list. The other takes a fixed stage and
 * applies it without looking at any codec. Both put the input and maps first, then codec options,
 * then the shared tail and the output, because ffmpeg applies options to the file named after
 * them.
 */
#include "mediatools/MediaStreams.h"

namespace varnel {
namespace {

// The platform's hardware H.264 encoder becomes libx264 on Linux, with the same options.
// yuv420p halves the colour planes, so libx264 refuses an odd width or height: both sides are
// rounded down to even numbers (a 321x241 picture becomes 320x240).
const QStringList kVideoTranscode{QStringLiteral("-c:v"),     QStringLiteral("libx264"),
                                  QStringLiteral("-b:v"),     QStringLiteral("6000k"),
                                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                                  QStringLiteral("-vf"),      QStringLiteral("scale=trunc(iw/2)*2:trunc(ih/2)*2")};
// Transcoded sound is mixed to two channels whatever the source has; copied sound keeps its own
// layout.
const QStringList kAudioTranscode{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-ac"),
                                  QStringLiteral("2"),    QStringLiteral("-b:a"), QStringLiteral("192k")};
// With faststart ffmpeg moves the index ahead of the media once the file is written, so playback
// can begin before the whole file is read.
const QStringList kOutputTail{QStringLiteral("-sn"), QStringLiteral("-movflags"), QStringLiteral("+faststart")};

// An explicit map turns off ffmpeg's own stream choice. "0:a?" takes all audio streams, and its
// "?" lets a silent file pass; the caller's videoMap decides whether missing video is an error. An
// existing output is overwritten without asking.
QStringList inputHead(const QString& input, const QString& videoMap)
{
    return {QStringLiteral("-y"), QStringLiteral("-nostdin"), QStringLiteral("-i"), input, QStringLiteral("-map"),
            videoMap,             QStringLiteral("-map"),     QStringLiteral("0:a?")};
}

} // namespace

VideoStreamAction MediaStreams::videoAction() const
{
    if (!videoCodec)
        return VideoStreamAction::none();
    const QString codec = videoCodec->toLower();
    if (codec == QLatin1String("h264") || codec == QLatin1String("avc1")) {
        // An unreported pixel format or profile counts as empty, so it never forces a transcode by
        // itself.
        const QString format = pixelFormat.value_or(QString());
        const QString profile = videoProfile.value_or(QString()).toLower();
        // Either sign is enough: "yuv420p10le" matches by format, and "High 10" by profile after
        // lowercasing.
        const bool deep = format.contains(QLatin1String("10le")) || format.contains(QLatin1String("10be"))
            || profile.contains(QLatin1String("10")) || profile.contains(QLatin1String("4:2:2"))
            || profile.contains(QLatin1String("4:4:4"));
        return deep ? VideoStreamAction::transcode() : VideoStreamAction::copy();
    }
    // Left alone, ffmpeg tags copied HEVC hev1 in an MP4, which Apple's players don't accept.
    if (codec == QLatin1String("hevc") || codec == QLatin1String("h265") || codec == QLatin1String("hvc1"))
        return VideoStreamAction::copy(QStringLiteral("hvc1"));
    if (codec == QLatin1String("prores"))
        return VideoStreamAction::copy();
    return VideoStreamAction::transcode();
}

std::pair<AudioStreamAction, VideoStreamAction> MediaStreams::audioAction() const
{
    AudioStreamAction audio = AudioStreamAction::None;
    if (audioCodec) {
        static const QStringList kCopied{QStringLiteral("aac"), QStringLiteral("alac"), QStringLiteral("mp3"),
                                         QStringLiteral("ac3"), QStringLiteral("eac3")};
        audio = kCopied.contains(audioCodec->toLower()) ? AudioStreamAction::Copy : AudioStreamAction::Transcode;
    }
    return {audio, videoAction()};
}

QStringList MediaStreams::remuxArguments(const QString& input, const VideoStreamAction& video, AudioStreamAction audio,
                                         const QString& output)
{
    // The "?" lets a file without video through, as the None action needs.
    QStringList arguments = inputHead(input, QStringLiteral("0:v:0?"));
    switch (video.kind) {
    case VideoStreamAction::Kind::Transcode:
        arguments += kVideoTranscode;
        break;
    case VideoStreamAction::Kind::Copy:
        arguments += {QStringLiteral("-c:v"), QStringLiteral("copy")};
        if (video.tag)
            arguments += {QStringLiteral("-tag:v"), *video.tag};
        break;
    case VideoStreamAction::Kind::None:
        break;
    }
    // One decision covers all mapped audio streams, since "-c:a" names no stream index.
    switch (audio) {
    case AudioStreamAction::Copy:
        arguments += {QStringLiteral("-c:a"), QStringLiteral("copy")};
        break;
    case AudioStreamAction::Transcode:
        arguments += kAudioTranscode;
        break;
    case AudioStreamAction::None:
        break;
    }
    arguments += kOutputTail;
    arguments += output;
    return arguments;
}

namespace VideoPrepareStages {

QString rawValue(VideoPrepareStage stage)
{
    switch (stage) {
    case VideoPrepareStage::Remux:
        return QStringLiteral("remux");
    case VideoPrepareStage::AudioTranscode:
        return QStringLiteral("audioTranscode");
    case VideoPrepareStage::FullTranscode:
        return QStringLiteral("fullTranscode");
    }
    return {};
}

// Matches exactly, case included; a stage missing from kAll would never be found.
std::optional<VideoPrepareStage> fromRawValue(const QString& raw)
{
    for (VideoPrepareStage stage : kAll) {
        if (rawValue(stage) == raw)
            return stage;
    }
    return std::nullopt;
}

QString label(VideoPrepareStage stage)
{
    switch (stage) {
    case VideoPrepareStage::Remux:
        return QStringLiteral("Repacking");
    case VideoPrepareStage::AudioTranscode:
        return QStringLiteral("Converting audio");
    case VideoPrepareStage::FullTranscode:
        return QStringLiteral("Converting video");
    }
    return {};
}

QStringList ffmpegArguments(const QString& input, VideoPrepareStage stage, const QString& output)
{
    // Without the "?", ffmpeg fails on an input that has no video.
    QStringList arguments = inputHead(input, QStringLiteral("0:v:0"));
    switch (stage) {
    case VideoPrepareStage::Remux:
        arguments += {QStringLiteral("-c"), QStringLiteral("copy")};
        break;
    case VideoPrepareStage::AudioTranscode:
        arguments += {QStringLiteral("-c:v"), QStringLiteral("copy")};
        arguments += kAudioTranscode;
        break;
    case VideoPrepareStage::FullTranscode:
        arguments += kVideoTranscode;
        arguments += kAudioTranscode;
        break;
    }
    arguments += kOutputTail;
    arguments += output;
    return arguments;
}

// Shares neither inputHead, which maps video and audio, nor kOutputTail, whose "-sn" would drop
// the subtitles. An input without subtitles makes ffmpeg fail.
QStringList subtitleArguments(const QString& input, const QString& output)
{
    return {QStringLiteral("-y"), QStringLiteral("-nostdin"), QStringLiteral("-i"), input,
            QStringLiteral("-map"), QStringLiteral("0:s:0"), output};
}

} // namespace VideoPrepareStages
} // namespace varnel
