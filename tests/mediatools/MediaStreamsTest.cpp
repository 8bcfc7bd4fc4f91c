/*
 * Checks the path from a media file's stream description to the ffmpeg command that prepares it
 * for playback. StreamProbe::parse turns JSON into a MediaStreams value, whose codec, profile and
 * pixel format decide whether video and audio are copied, transcoded or absent. Those two
 * decisions feed remuxArguments, while the Stages functions build argument lists from a fixed
 * stage alone. The tests compare plain values and lists, order included, so no ffmpeg or ffprobe
 * process is started and the file names need not exist.
 */
#include "mediatools/MediaStreams.h"
#include "mediatools/StreamProbe.h"

#include <gtest/gtest.h>

using namespace varnel;
namespace Stages = VideoPrepareStages;

namespace {

// One row of the decision table: probed properties in, expected actions out. An empty optional
// means the probe reported nothing for that property, which differs from an unsupported value.
struct DecisionCase {
    // Becomes part of the generated test name, so it must be unique in the table and hold only
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    std::optional<QString> videoCodec;
    std::optional<QString> profile;
    std::optional<QString> pixelFormat;
    std::optional<QString> audioCodec;
    VideoStreamAction video;
    AudioStreamAction audio;
};

// Fields not set here keep their defaults, so the decisions under test rest on these four
// properties alone.
MediaStreams streamsOf(const DecisionCase& c)
{
    MediaStreams streams;
    streams.videoCodec = c.videoCodec;
    streams.videoProfile = c.profile;
    streams.pixelFormat = c.pixelFormat;
    streams.audioCodec = c.audioCodec;
    return streams;
}

const auto copy = VideoStreamAction::copy();
// HEVC is copied without re-encoding but carries a new sample entry tag, because Apple players
// expect hvc1 in an MP4.
const auto hvc1 = VideoStreamAction::copy(QStringLiteral("hvc1"));
const auto transcode = VideoStreamAction::transcode();
const auto noVideo = VideoStreamAction::none();
constexpr auto aCopy = AudioStreamAction::Copy;
constexpr auto aTranscode = AudioStreamAction::Transcode;
constexpr auto aNone = AudioStreamAction::None;

} // namespace

class CopyOrTranscodeTest : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(CopyOrTranscodeTest, DecidesTheLeastWork)
{
    const DecisionCase& c = GetParam();
    // The pair holds audio first, then video. The video half must agree with what videoAction()
    // answers by itself, so both are compared with the same expectation.
    const auto [audio, video] = streamsOf(c).audioAction();
    EXPECT_EQ(video, c.video);
    EXPECT_EQ(streamsOf(c).videoAction(), c.video);
    EXPECT_EQ(audio, c.audio);
}

// For H.264, either the profile or the pixel format is enough to force a transcode: "High 10"
// fails with yuv420p, and "High" fails with yuv420p10le. Missing values don't, as Avc1NoProfile is
// copied. Ten-bit HEVC and ProRes are copied all the same, and codec names match in either case.
// Audio is decided independently, so H264High10 transcodes its picture yet copies its AAC.
INSTANTIATE_TEST_SUITE_P(
    Rules, CopyOrTranscodeTest,
    ::testing::Values(
        DecisionCase{"H264High", "h264", "High", "yuv420p", "aac", copy, aCopy},
        DecisionCase{"Avc1NoProfile", "AVC1", std::nullopt, std::nullopt, "AAC", copy, aCopy},
        DecisionCase{"H264High10", "h264", "High 10", "yuv420p", "aac", transcode, aCopy},
        DecisionCase{"H264High422", "h264", "High 4:2:2", "yuv422p", "mp3", transcode, aCopy},
        DecisionCase{"H264High444", "h264", "High 4:4:4 Predictive", "yuv444p", "ac3", transcode, aCopy},
        DecisionCase{"H264TenBitPixels", "h264", "High", "yuv420p10le", "eac3", transcode, aCopy},
        DecisionCase{"H264TenBitBigEndian", "h264", "High", "yuv420p10be", "alac", transcode, aCopy},
        DecisionCase{"HevcMain10", "hevc", "Main 10", "yuv420p10le", "dts", hvc1, aTranscode},
        DecisionCase{"HevcCapitals", "HEVC", "Main", "yuv420p", "opus", hvc1, aTranscode},
        DecisionCase{"H265", "h265", std::nullopt, std::nullopt, "flac", hvc1, aTranscode},
        DecisionCase{"ProRes", "prores", "HQ", "yuv422p10le", "pcm_s16le", copy, aTranscode},
        DecisionCase{"Vp9", "vp9", std::nullopt, "yuv420p", "vorbis", transcode, aTranscode},
        DecisionCase{"Av1", "av1", std::nullopt, "yuv420p", std::nullopt, transcode, aNone},
        DecisionCase{"Mpeg4", "mpeg4", "Simple Profile", "yuv420p", "mp3", transcode, aCopy},
        DecisionCase{"AudioOnly", std::nullopt, std::nullopt, std::nullopt, "aac", noVideo, aCopy}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RemuxArgumentsTest, BuildsTheListForEachDecision)
{
    EXPECT_EQ(MediaStreams::remuxArguments("in.mkv", copy, aCopy, "out.mp4"),
              (QStringList{"-y", "-nostdin", "-i", "in.mkv", "-map", "0:v:0?", "-map", "0:a?", "-c:v", "copy", "-c:a",
                           "copy", "-sn", "-movflags", "+faststart", "out.mp4"}));
    // The tag follows the video codec option, and transcoded audio is always mixed down to two
    // channels.
    EXPECT_EQ(MediaStreams::remuxArguments("in.mkv", hvc1, aTranscode, "out.mp4"),
              (QStringList{"-y", "-nostdin", "-i", "in.mkv", "-map", "0:v:0?", "-map", "0:a?", "-c:v", "copy", "-tag:v",
                           "hvc1", "-c:a", "aac", "-ac", "2", "-b:a", "192k", "-sn", "-movflags", "+faststart",
                           "out.mp4"}));
    // The scale filter rounds each side down to an even number, since yuv420p halves both for
    // colour: 853x481 becomes 852x480. With no audio action, no audio codec option is written.
    EXPECT_EQ(MediaStreams::remuxArguments("in.avi", transcode, aNone, "out.mp4"),
              (QStringList{"-y", "-nostdin", "-i", "in.avi", "-map", "0:v:0?", "-map", "0:a?", "-c:v", "libx264", "-b:v",
                           "6000k", "-pix_fmt", "yuv420p", "-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2", "-sn", "-movflags",
                           "+faststart", "out.mp4"}));
    // No video: the optional map stays and no video codec is named.
    EXPECT_EQ(MediaStreams::remuxArguments("in.ogg", noVideo, aTranscode, "out.mp4"),
              (QStringList{"-y", "-nostdin", "-i", "in.ogg", "-map", "0:v:0?", "-map", "0:a?", "-c:a", "aac", "-ac", "2",
                           "-b:a", "192k", "-sn", "-movflags", "+faststart", "out.mp4"}));
}

TEST(VideoPrepareStageTest, StagesHaveFixedListsNamesAndLabels)
{
    // Unlike remuxArguments, the stages map "0:v:0" without the question mark, so ffmpeg fails on
    // an input that has no video instead of writing sound alone.
    EXPECT_EQ(Stages::ffmpegArguments("in.mkv", VideoPrepareStage::Remux, "out.mp4"),
              (QStringList{"-y", "-nostdin", "-i", "in.mkv", "-map", "0:v:0", "-map", "0:a?", "-c", "copy", "-sn",
                           "-movflags", "+faststart", "out.mp4"}));
    EXPECT_EQ(Stages::ffmpegArguments("in.mkv", VideoPrepareStage::AudioTranscode, "out.mp4"),
              (QStringList{"-y", "-nostdin", "-i", "in.mkv", "-map", "0:v:0", "-map", "0:a?", "-c:v", "copy", "-c:a",
                           "aac", "-ac", "2", "-b:a", "192k", "-sn", "-movflags", "+faststart", "out.mp4"}));
    // A full transcode re-encodes the audio too, whatever its codec, because a stage carries no
    // separate audio decision.
    EXPECT_EQ(Stages::ffmpegArguments("in.mkv", VideoPrepareStage::FullTranscode, "out.mp4"),
              (QStringList{"-y", "-nostdin", "-i", "in.mkv", "-map", "0:v:0", "-map", "0:a?", "-c:v", "libx264", "-b:v",
                           "6000k", "-pix_fmt", "yuv420p", "-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2", "-c:a", "aac", "-ac",
                           "2", "-b:a", "192k", "-sn", "-movflags", "+faststart", "out.mp4"}));
    // Takes the first subtitle stream and names no codec; ffmpeg picks the format from the .srt
    // extension.
    EXPECT_EQ(Stages::subtitleArguments("in.mkv", "out.srt"),
              (QStringList{"-y", "-nostdin", "-i", "in.mkv", "-map", "0:s:0", "out.srt"}));

    // Raw values must survive the round trip. Only stages listed in kAll are covered, so a new one
    // has to be added there.
    for (VideoPrepareStage stage : Stages::kAll)
        EXPECT_EQ(Stages::fromRawValue(Stages::rawValue(stage)), stage);
    EXPECT_EQ(Stages::rawValue(VideoPrepareStage::AudioTranscode), QStringLiteral("audioTranscode"));
    // Lookup is exact: a different capitalisation gives no stage.
    EXPECT_EQ(Stages::fromRawValue(QStringLiteral("Remux")), std::nullopt);
    EXPECT_EQ(Stages::label(VideoPrepareStage::FullTranscode), QStringLiteral("Converting video"));
    EXPECT_EQ(Stages::label(VideoPrepareStage::Remux), QStringLiteral("Repacking"));
    EXPECT_EQ(Stages::label(VideoPrepareStage::AudioTranscode), QStringLiteral("Converting audio"));
}

TEST(StreamProbeParseTest, ReadsTheFirstNamedStreamsAndEveryAudioLanguage)
{
    // Stream 0 is video without a codec name and is passed over, so stream 1 supplies codec,
    // profile and pixel format together and stream 2 is ignored. Entries with a missing or
    // non-text codec_type are skipped without failing the document.
    const auto streams = StreamProbe::parse(R"({"streams":[
        {},
        {"index":0,"codec_type":"video"},
        {"index":1,"codec_type":"video","codec_name":"hevc","profile":"Main 10","pix_fmt":"yuv420p10le"},
        {"index":2,"codec_type":"video","codec_name":"h264","profile":"High","pix_fmt":"yuv420p"},
        {"index":3,"codec_type":"audio","codec_name":"dts","channels":6,"tags":{"language":"eng"}},
        {"index":4,"codec_type":"audio","codec_name":"aac","channels":2},
        {"index":5,"codec_type":"audio","codec_name":"aac","channels":2,"tags":{"language":7}},
        {"index":6,"codec_type":"subtitle","codec_name":"subrip"},
        {"index":7,"codec_type":5}]})");
    ASSERT_TRUE(streams);
    EXPECT_EQ(streams->videoCodec, QStringLiteral("hevc"));
    EXPECT_EQ(streams->videoProfile, QStringLiteral("Main 10"));
    EXPECT_EQ(streams->pixelFormat, QStringLiteral("yuv420p10le"));
    EXPECT_EQ(streams->audioCodec, QStringLiteral("dts"));
    EXPECT_EQ(streams->audioChannels, 6);
    EXPECT_EQ(streams->audioStreamCount, 3);
    // One entry per audio stream, in stream order. A missing tag and the non-text 7 both become
    // "und", which keeps the list as long as the stream count.
    EXPECT_EQ(streams->audioLanguages, (QStringList{"eng", "und", "und"}));
}

TEST(StreamProbeParseTest, AnEmptyListIsAValueAndBadDocumentsAreNone)
{
    const auto empty = StreamProbe::parse(R"({"streams":[]})");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, MediaStreams{});
    // The count stays at its default of 1 even with no streams, so it can't be used to tell
    // whether there is audio; the absent audioCodec does that.
    EXPECT_EQ(empty->audioStreamCount, 1);
    EXPECT_EQ(empty->audioAction().first, AudioStreamAction::None);

    // The top level must be an object with a "streams" array of objects. A number inside the array
    // rejects the whole document, whereas an empty object is tolerated.
    for (const char* bad : {"", "not json", "[]", R"({"format":{}})", R"({"streams":{}})", R"({"streams":[1]})"})
        EXPECT_FALSE(StreamProbe::parse(bad)) << bad;
}

TEST(StreamProbeParseTest, ChannelsMustBeAWholeNumber)
{
    const auto streams = StreamProbe::parse(R"({"streams":[{"codec_type":"audio","codec_name":"aac","channels":"2"}]})");
    ASSERT_TRUE(streams);
    // The text "2" isn't converted. Only the channel count is dropped, and the rest of the stream
    // is still read.
    EXPECT_EQ(streams->audioChannels, std::nullopt);
    EXPECT_EQ(streams->audioCodec, QStringLiteral("aac"));
}
