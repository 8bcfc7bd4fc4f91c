/*
 * Pins down how a media report is turned into an EditSource and how EditPlan turns sources and
 * options into ffmpeg arguments. Nothing is executed: the tests compare strings and lists, so the
 * order of arguments and the number of decimals count. The small pieces come first (frame chains,
 * codec arguments, music chain, soundtrack graph), then the full command lines for one clip, a
 * lossless turn and a join, which contain such pieces. The last test covers the label of an edit
 * and the choice of audio streams in a finished argument list.
 */
#include "convert/ConvertModel.h"
#include "convert/EditPlan.h"
#include "convert/EditSource.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// The bitrate is fixed at 8,000,000, and the expected -b:v of the single clip test is derived from
// it. Frame rate and rotation keep their defaults unless a test sets them.
EditSource videoSource(PictureSize size, double duration = 10, bool audio = true)
{
    EditSource source;
    source.path = QStringLiteral("/v/clip.mp4");
    source.size = size;
    source.duration = duration;
    source.videoBitrate = 8'000'000;
    source.hasVideo = true;
    source.hasAudio = audio;
    source.videoCodec = QStringLiteral("h264");
    return source;
}

} // namespace

TEST(EditSourceTest, ParsesSizeRotationRateAndRates)
{
    // The rotation sits in the second side data entry, so the first one must be skipped rather
    // than end the search. A quarter turn swaps the stored 1920x1080 to 1080x1920, and the
    // stream's own bit rate wins over the one of the container.
    const QByteArray phone = R"({"streams":[{"codec_type":"video","codec_name":"h264","width":1920,"height":1080,
        "avg_frame_rate":"30000/1001","bit_rate":"6000000","side_data_list":[{"foo":1},{"rotation":-90}]},
        {"codec_type":"audio","codec_name":"aac"}],"format":{"duration":"12.5","bit_rate":"7000000"}})";
    const auto parsed = EditSource::parse(phone, QStringLiteral("/p.mov"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size, (PictureSize{1080, 1920}));
    EXPECT_EQ(parsed->rotation, -90);
    // 30000 / 1001 = 29.97003, within the tolerance of 0.001.
    EXPECT_NEAR(parsed->frameRate, 29.97, 0.001);
    EXPECT_EQ(parsed->videoBitrate, 6'000'000);
    EXPECT_DOUBLE_EQ(parsed->duration, 12.5);
    EXPECT_TRUE(parsed->hasAudio);
    EXPECT_EQ(parsed->videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(parsed->path, QStringLiteral("/p.mov"));

    // The fallbacks: the rotate tag counts the other way round, so 90 becomes -90; a rate of 0/0
    // becomes 30 instead of a division by zero; the container's bit rate fills in for the
    // stream's; a missing duration reads as 0.
    const QByteArray tagged = R"({"streams":[{"codec_type":"video","width":1920,"height":1080,"avg_frame_rate":"0/0",
        "tags":{"rotate":"90"}}],"format":{"bit_rate":"7000000"}})";
    const auto fromTag = EditSource::parse(tagged, {});
    ASSERT_TRUE(fromTag);
    EXPECT_EQ(fromTag->rotation, -90);
    EXPECT_EQ(fromTag->size, (PictureSize{1080, 1920}));
    EXPECT_EQ(fromTag->frameRate, 30);
    EXPECT_EQ(fromTag->videoBitrate, 7'000'000);
    EXPECT_EQ(fromTag->duration, 0);

    // 45 degrees is no quarter turn, so width and height stay as stored.
    const QByteArray slanted = R"({"streams":[{"codec_type":"video","width":640,"height":480,
        "side_data_list":[{"rotation":45}]}]})";
    EXPECT_EQ(EditSource::parse(slanted, {})->size, (PictureSize{640, 480}));
    // An mp3 with a cover picture has both.
    const QByteArray cover = R"({"streams":[{"codec_type":"audio","codec_name":"mp3"},
        {"codec_type":"video","codec_name":"mjpeg","width":300,"height":300}],"format":{"duration":"3"}})";
    EXPECT_TRUE(EditSource::parse(cover, {})->hasVideo);
}

TEST(EditSourceTest, RejectsWhatIsNotAMediaReport)
{
    // In turn: no JSON, JSON that is not an object, no streams, a stream that is neither video nor
    // audio, and a stream entry that is not an object.
    EXPECT_FALSE(EditSource::parse("not json", {}));
    EXPECT_FALSE(EditSource::parse("[1]", {}));
    EXPECT_FALSE(EditSource::parse(R"({"streams":[]})", {}));
    EXPECT_FALSE(EditSource::parse(R"({"streams":[{"codec_type":"data"}]})", {}));
    EXPECT_FALSE(EditSource::parse(R"({"streams":[1]})", {}));
    // Angles are rounded and brought into the range above -180 up to 180: 270 - 360 = -90, 540 -
    // 360 = 180, -270 + 360 = 90, 90.5 rounds to 91, and -180 is written as 180.
    const struct {
        double degrees;
        int expected;
    } rotations[] = {{-90, -90}, {270, -90}, {-180, 180}, {90.5, 91}, {540, 180}, {-270, 90}};
    for (const auto& r : rotations)
        EXPECT_EQ(EditSource::normalizedRotation(r.degrees), r.expected) << r.degrees;
}

TEST(EditPlanTest, FrameChains)
{
    // To fill the frame the larger factor counts: 1920 / 1080 = 1.778 against 1080 / 1920 =
    // 0.5625. The width becomes 1920 * 1.778 = 3413.3, made even as 3414, and the crop cuts it to
    // 1080.
    EXPECT_EQ(EditPlan::fillChain({1920, 1080}, {1080, 1920}), (QStringList{"scale=3414:1920", "crop=1080:1920"}));
    EXPECT_EQ(EditPlan::fillChain({1080, 1920}, {1080, 1920}), QStringList());
    // With an unknown source size there is no ratio to keep, so the picture is scaled straight to
    // the target.
    EXPECT_EQ(EditPlan::fillChain({0, 0}, {1080, 1920}), QStringList{"scale=1080:1920"});
    // 1920 * 0.5625 = 1080 and 1080 * 0.5625 = 607.5, made even as 608. The pad then centres the
    // picture on black.
    EXPECT_EQ(EditPlan::keepSizeChain({1920, 1080}, {1080, 1920}, 0.5625),
              (QStringList{"scale=1080:608", "pad=1080:1920:(ow-iw)/2:(oh-ih)/2:color=black"}));
    // At factor 1 there is no scale step. The height of 4000 exceeds the frame and is cropped to
    // 1920 first, since pad cannot make a picture smaller; the width is padded from 1080 to 3414.
    EXPECT_EQ(EditPlan::keepSizeChain({1080, 4000}, {3414, 1920}, 1), (QStringList{"crop=1080:1920",
                                                                                   "pad=3414:1920:(ow-iw)/2:(oh-ih)/2:color=black"}));
    // A crop that already has the target size needs no scale after it. The next case crops the
    // full picture and then scales, so the crop step is written even when it removes nothing.
    EXPECT_EQ(EditPlan::cropChain({657, 0, 606, 1080}, {606, 1080}), QStringList{"crop=606:1080:657:0"});
    EXPECT_EQ(EditPlan::cropChain({0, 0, 1920, 1080}, {1280, 720}), (QStringList{"crop=1920:1080:0:0", "scale=1280:720"}));
    // At the original resolution the height of 1080 stays and the width becomes 1080 * 9 / 16 =
    // 607.5, taken down to the even 606. The crop starts at (1920 - 606) / 2 = 657.
    const auto portrait = EditPlan::clipFrameChain(EditResolution::Original, EditFrame::Portrait, EditFrameMode::Fill,
                                                   {1920, 1080});
    ASSERT_TRUE(portrait);
    EXPECT_EQ(portrait->steps, QStringList{"crop=606:1080:657:0"});
    EXPECT_EQ(portrait->size, (PictureSize{606, 1080}));
    EXPECT_EQ(EditPlan::clipFrameChain(EditResolution::Original, EditFrame::Auto, EditFrameMode::Fill, {1920, 1080})->steps,
              QStringList());
    EXPECT_EQ(EditPlan::clipFrameChain(EditResolution::P720, EditFrame::Auto, EditFrameMode::Fill, {1920, 1080})->steps,
              QStringList{"scale=1280:720"});
    // Without a known size no frame can be worked out, and the result is empty rather than an
    // empty chain.
    EXPECT_FALSE(EditPlan::clipFrameChain(EditResolution::P720, EditFrame::Auto, EditFrameMode::Fill, {0, 0}));
}

TEST(EditPlanTest, CodecAndMusicPieces)
{
    EXPECT_EQ(EditPlan::videoCodecArguments(EditCodec::Hevc, 6'000'000, EditContainer::Mp4),
              (QStringList{"-c:v", "libx265", "-b:v", "6000000", "-pix_fmt", "yuv420p", "-tag:v", "hvc1"}));
    // Six arguments means that the hvc1 tag is absent: it is written for HEVC in MP4, but neither
    // for Matroska nor for H.264.
    EXPECT_EQ(EditPlan::videoCodecArguments(EditCodec::Hevc, 1, EditContainer::Mkv).size(), 6);
    EXPECT_EQ(EditPlan::videoCodecArguments(EditCodec::H264, 1, EditContainer::Mov).size(), 6);
    // Over 10 seconds the fades have their full length, 0.5 in and 2 out, so the fade out starts
    // at 10 - 2 = 8.
    EXPECT_EQ(EditPlan::musicChain(1, 0.35f, 10),
              QStringLiteral("[1:a:0]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo,atrim=0:10.000,"
                             "asetpts=PTS-STARTPTS,volume=0.350,afade=t=in:st=0:d=0.500,afade=t=out:st=8.000:d=2.000[music]"));
    // A duration of 0 means unknown: there is no end to cut at or to fade towards, so trim and
    // fades are left out.
    EXPECT_EQ(EditPlan::musicChain(2, 1.0f, 0),
              QStringLiteral("[2:a:0]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo,volume=1.000[music]"));
    // On a short piece the fades shrink with it. For 1 second the fade in takes a quarter, 0.250,
    // and the fade out a third, 0.333, starting at 0.667.
    EXPECT_TRUE(EditPlan::musicChain(1, 1.0f, 1).endsWith("afade=t=in:st=0:d=0.250,afade=t=out:st=0.667:d=0.333[music]"));
}

TEST(EditPlanTest, SoundtrackGraphs)
{
    Soundtrack mix;
    mix.mode = Soundtrack::Mode::Mix;
    mix.music = QStringLiteral("/m.m4a");
    // The clip's sound is brought to the same rate, sample format and layout as the music before
    // amix. There, duration=first ends the mix with the clip and not with the music.
    const auto mixed = EditPlan::soundtrackGraph(mix, {"[0:a:0]"}, 1, 0);
    EXPECT_EQ(mixed.graph.first(), QStringLiteral("[0:a:0]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo[orig]"));
    EXPECT_EQ(mixed.graph.last(),
              QStringLiteral("[orig][music]amix=inputs=2:duration=first:dropout_transition=0:normalize=0[a]"));
    EXPECT_EQ(mixed.audioMap, QStringLiteral("[a]"));
    EXPECT_EQ(mixed.musicPath, QStringLiteral("/m.m4a"));
    // [ac] is the output of a join's concat, whose inputs were already brought to that format, so
    // it goes into amix directly.
    EXPECT_EQ(EditPlan::soundtrackGraph(mix, {"[ac]"}, 2, 0).graph.last().left(11), QStringLiteral("[ac][music]"));
    // With no clip sound to mix with, the music alone is mapped.
    EXPECT_EQ(EditPlan::soundtrackGraph(mix, {}, 1, 0).audioMap, QStringLiteral("[music]"));
    Soundtrack replace = mix;
    replace.mode = Soundtrack::Mode::Replace;
    EXPECT_EQ(EditPlan::soundtrackGraph(replace, {"[0:a:0]"}, 1, 0).audioMap, QStringLiteral("[music]"));
    // An untouched soundtrack from an input file needs no filter, and all its audio streams can be
    // mapped. A label such as [ac] exists only inside the graph and has to be mapped by name.
    const auto plain = EditPlan::soundtrackGraph(Soundtrack::original(), {"[0:a:0]"}, 1, 5);
    EXPECT_TRUE(plain.mapsAllAudio);
    EXPECT_TRUE(plain.graph.isEmpty());
    EXPECT_EQ(EditPlan::soundtrackGraph(Soundtrack::original(), {"[ac]"}, 1, 5).audioMap, QStringLiteral("[ac]"));
}

TEST(EditPlanTest, SingleClipArguments)
{
    VideoEditOptions options;
    options.resolution = EditResolution::P720;
    // The bitrate follows the pixel count: 8,000,000 * (1280 * 720) / (1920 * 1080) = 3,555,555.
    // The question mark in 0:a? lets a clip without sound pass.
    EXPECT_EQ(EditPlan::singleClipArguments(videoSource({1920, 1080}), options, "/o.mp4"),
              (QStringList{"-y", "-nostdin", "-i", "/v/clip.mp4", "-filter_complex", "[0:v:0]scale=1280:720,setsar=1[v]",
                           "-map", "[v]", "-map", "0:a?", "-c:v", "libx264", "-b:v", "3555555", "-pix_fmt", "yuv420p",
                           "-c:a", "aac", "-b:a", "192k", "-sn", "-movflags", "+faststart", "/o.mp4"}));
    options.container = EditContainer::Mkv;
    options.soundtrack.mode = Soundtrack::Mode::Replace;
    options.soundtrack.music = QStringLiteral("/m.m4a");
    const QStringList music = EditPlan::singleClipArguments(videoSource({1920, 1080}, 4), options, "/o.mkv");
    // -stream_loop is an input option and must stand before the -i it applies to. Since it repeats
    // the music without end, -shortest is needed to stop the output.
    EXPECT_EQ(music.mid(4, 4), (QStringList{"-stream_loop", "-1", "-i", "/m.m4a"}));
    EXPECT_TRUE(music.contains("-shortest"));
    EXPECT_FALSE(music.contains("-movflags"));
    // Two places after [v], past the next -map, stands the audio that is mapped.
    EXPECT_EQ(music.at(music.indexOf("[v]") + 2), QStringLiteral("[music]"));
}

TEST(EditPlanTest, LosslessTurnInBothForms)
{
    EditSource source = videoSource({1920, 1080});
    // A turn to the right takes 90 off the stored rotation: 90 - 90 = 0. Only the rotation changes
    // and the streams are copied. The last argument selects the form: true sets the rotation on
    // the input, false writes a rotate tag on the output stream.
    source.rotation = 90;
    EXPECT_EQ(*EditPlan::losslessRotateArguments(source, EditRotation::Right, EditContainer::Mp4, "/o.mp4", true),
              (QStringList{"-y", "-nostdin", "-display_rotation:v:0", "0", "-i", "/v/clip.mp4", "-map", "0:v:0", "-map",
                           "0:a?", "-c", "copy", "-sn", "-movflags", "+faststart", "/o.mp4"}));
    // A turn to the left adds 90: 180 + 90 = 270.
    source.rotation = 180;
    EXPECT_EQ(*EditPlan::losslessRotateArguments(source, EditRotation::Left, EditContainer::Mov, "/o.mov", false),
              (QStringList{"-y", "-nostdin", "-i", "/v/clip.mp4", "-map", "0:v:0", "-map", "0:a?", "-c", "copy",
                           "-metadata:s:v:0", "rotate=270", "-sn", "-movflags", "+faststart", "/o.mov"}));
    // A copied HEVC stream gets the hvc1 tag too. Matroska, or a source without video, yields no
    // arguments at all.
    source.videoCodec = QStringLiteral("hevc");
    EXPECT_TRUE(EditPlan::losslessRotateArguments(source, EditRotation::Left, EditContainer::Mp4, "/o", true)->contains("hvc1"));
    EXPECT_FALSE(EditPlan::losslessRotateArguments(source, EditRotation::Left, EditContainer::Mkv, "/o", true));
    source.hasVideo = false;
    EXPECT_FALSE(EditPlan::losslessRotateArguments(source, EditRotation::Left, EditContainer::Mp4, "/o", true));

    EXPECT_FALSE(EditPlan::takesDisplayRotation("ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026"));
    EXPECT_TRUE(EditPlan::takesDisplayRotation("ffmpeg version 7.0.2 Copyright"));
    // A snapshot build carries no release number and is taken as new enough.
    EXPECT_TRUE(EditPlan::takesDisplayRotation("ffmpeg version N-112233-gabcdef Copyright"));
    EXPECT_FALSE(EditPlan::takesDisplayRotation("ffmpeg version 6.1 Copyright"));
}

TEST(EditPlanTest, JoinArgumentsWithMusicSilenceAndMutedClips)
{
    EditSource first = videoSource({1920, 1080}, 10);
    first.frameRate = 30000.0 / 1001.0;
    EditSource silent = videoSource({1280, 720}, 5, false);
    silent.path = QStringLiteral("/v/b.mp4");
    VideoEditOptions options;
    options.resolution = EditResolution::P720;
    // Clip 0 is muted and clip 1 has no sound at all. concat needs the same streams from each
    // part, so the first keeps its audio at volume 0 and the second gets generated silence of its
    // own length, 5 seconds. Both take the first clip's frame rate; clip 1 already has the target
    // size and is not scaled.
    options.soundtrack.mutedClips = {0};
    const QStringList plain = EditPlan::joinArguments({first, silent}, options, "/o.mp4");
    const QString graph = plain.at(plain.indexOf("-filter_complex") + 1);
    EXPECT_EQ(graph, QStringLiteral("[0:v:0]scale=1280:720,setsar=1,fps=29.970,format=yuv420p[v0];"
                                    "[0:a:0]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo,volume=0[a0];"
                                    "[1:v:0]setsar=1,fps=29.970,format=yuv420p[v1];"
                                    "anullsrc=r=48000:cl=stereo,atrim=0:5.000[a1];"
                                    "[v0][a0][v1][a1]concat=n=2:v=1:a=1[vc][ac]"));
    EXPECT_EQ(plain.at(plain.indexOf("[vc]") + 2), QStringLiteral("[ac]"));

    options.soundtrack.mode = Soundtrack::Mode::Replace;
    options.soundtrack.music = QStringLiteral("/m.m4a");
    // A rate of 120 is capped at 60. With the music replacing all sound, concat carries no audio
    // and no silence is generated; the music is input 2, after the two clips.
    first.frameRate = 120;
    const QStringList replaced = EditPlan::joinArguments({first, silent}, options, "/o.mp4");
    const QString replacedGraph = replaced.at(replaced.indexOf("-filter_complex") + 1);
    EXPECT_TRUE(replacedGraph.contains("fps=60.000"));
    EXPECT_TRUE(replacedGraph.contains("[v0][v1]concat=n=2:v=1:a=0[vc];[2:a:0]"));
    EXPECT_FALSE(replacedGraph.contains("anullsrc"));
    EXPECT_EQ(replaced.at(replaced.indexOf("[vc]") + 2), QStringLiteral("[music]"));
    EXPECT_EQ(EditPlan::joinFrame({first, silent}, options), (PictureSize{1280, 720}));
    // 15 is the total length, 10 + 5 seconds.
    EXPECT_EQ(EditPlan::joinSizeEstimate({first, silent}, options),
              EditRules::estimatedBytes(EditPlan::joinBitrate({first, silent}, options), 15));
}

TEST(ConvertLabelTest, EditLabelsAndAudioSelection)
{
    VideoEditOptions options;
    EXPECT_EQ(ConvertModel::editLabel(options), QStringLiteral("MP4 · H.264 · Original"));
    options.resolution = EditResolution::P1080;
    options.frame = EditFrame::Portrait;
    options.frameMode = EditFrameMode::Fill;
    options.soundtrack.mode = Soundtrack::Mode::Mix;
    options.soundtrack.music = QStringLiteral("/m.m4a");
    // The label gives the number of muted clips, 2, and not their indices.
    options.soundtrack.mutedClips = {1, 3};
    EXPECT_EQ(ConvertModel::editLabel(options),
              QStringLiteral("MP4 · H.264 · 1080p · Portrait · Fill screen · music mix · 2 muted"));

    // The catch-all 0:a? is replaced in place by one -map for each chosen stream. A list that maps
    // a filter output instead has nothing to replace and stays as it is.
    const QStringList arguments{"-i", "x", "-map", "[v]", "-map", "0:a?", "out"};
    EXPECT_EQ(ConvertModel::selectAudioStreams({0, 2}, arguments),
              (QStringList{"-i", "x", "-map", "[v]", "-map", "0:a:0", "-map", "0:a:2", "out"}));
    EXPECT_EQ(ConvertModel::selectAudioStreams({1}, {"-map", "[a]", "out"}), (QStringList{"-map", "[a]", "out"}));
}
