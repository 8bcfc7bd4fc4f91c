#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace varnel {

// What to do with the video stream when a file is made playable in an MP4.
struct VideoStreamAction {
    enum class Kind { Copy, Transcode, None };
    Kind kind = Kind::None;
    std::optional<QString> tag; // container tag of a copy ("hvc1"), only with Copy

    static VideoStreamAction copy(std::optional<QString> tag = std::nullopt) { return {Kind::Copy, std::move(tag)}; }
    static VideoStreamAction transcode() { return {Kind::Transcode, std::nullopt}; }
    static VideoStreamAction none() { return {Kind::None, std::nullopt}; }
    bool operator==(const VideoStreamAction&) const = default;
};

enum class AudioStreamAction { Copy, Transcode, None };

// The streams of a media file as ffprobe reports them (StreamProbe reads them), and the
// copy-or-transcode rules over them. Pure value type; safe from any thread.
struct MediaStreams {
    std::optional<QString> videoCodec;
    std::optional<QString> videoProfile;
    std::optional<QString> pixelFormat;
    std::optional<QString> audioCodec;
    std::optional<int> audioChannels;
    int audioStreamCount = 1;   // at least 1, also for a file without audio
    QStringList audioLanguages; // one per audio stream, "und" when untagged

    bool operator==(const MediaStreams&) const = default;

    // The least work that makes the video playable: copy H.264 (not 10-bit, 4:2:2 or
    // 4:4:4), HEVC (tagged hvc1) and ProRes; transcode the rest; none without video.
    VideoStreamAction videoAction() const;
    // Copy AAC, ALAC, MP3, AC-3 and E-AC-3; transcode the rest; none without audio. The
    // video decision comes with it: callers always take the two together.
    std::pair<AudioStreamAction, VideoStreamAction> audioAction() const;

    // ffmpeg arguments that write `output` with the two decisions applied.
    static QStringList remuxArguments(const QString& input, const VideoStreamAction& video, AudioStreamAction audio,
                                      const QString& output);
};

// The three fixed ways of making a video playable, from least to most work.
enum class VideoPrepareStage { Remux, AudioTranscode, FullTranscode };

namespace VideoPrepareStages {

inline constexpr VideoPrepareStage kAll[] = {VideoPrepareStage::Remux, VideoPrepareStage::AudioTranscode,
                                            VideoPrepareStage::FullTranscode};

QString rawValue(VideoPrepareStage stage); // "remux", "audioTranscode", "fullTranscode"
std::optional<VideoPrepareStage> fromRawValue(const QString& raw);
QString label(VideoPrepareStage stage); // "Repacking", "Converting audio", "Converting video"

// ffmpeg arguments of a stage; unlike remuxArguments the video map is not optional.
QStringList ffmpegArguments(const QString& input, VideoPrepareStage stage, const QString& output);
// ffmpeg arguments that extract the first subtitle stream; the output's extension picks the
// subtitle format.
QStringList subtitleArguments(const QString& input, const QString& output);

} // namespace VideoPrepareStages
} // namespace varnel
