/*
 * Checks the planning side of conversions: where outputs go, which list text and arguments ffmpeg
 * gets, where a split cuts, and how formats and languages are named. The paths are made up and
 * ffmpeg is never started; results are mostly compared whole, so the order of arguments counts as
 * much as their content, and a changed flag has to be changed here too. The join tests cover both
 * ways of joining, the list for copying and the filter graph for re-encoding, and the comparison
 * of streams that tells alike parts from different ones.
 */
#include "convert/AudioConvertFormat.h"
#include "convert/ConvertModel.h"
#include "convert/JoinPlan.h"
#include "convert/PathScope.h"
#include "convert/SplitPlan.h"

#include <gtest/gtest.h>

using namespace varnel;

// The arguments are the wanted output, the sources, the private folders and the vault, if there is
// one. Only a private source with an output outside the private folders moves anything.
TEST(PathScopeTest, PlaceOutputKeepsPrivateResultsInside)
{
    const QStringList roots{"/Vault"};
    // Without a vault the output goes into the source's own folder.
    EXPECT_EQ(PathScope::placeOutput("/home/u/Desktop/a (converted).mp3", {"/Vault/a.mp4"}, roots, std::nullopt),
              QStringLiteral("/Vault/a (converted).mp3"));
    // With a vault it goes to the top of the vault, not to the source's subfolder.
    EXPECT_EQ(PathScope::placeOutput("/home/u/Desktop/a (converted).mp3", {"/Vault/sub/a.mp4"}, roots,
                                     QStringLiteral("/media/Secure Vault")),
              QStringLiteral("/media/Secure Vault/a (converted).mp3"));
    // Already inside a private folder, so it stays there even though a vault is given.
    EXPECT_EQ(PathScope::placeOutput("/Vault/b.mp3", {"/Vault/a.mp4"}, roots, QStringLiteral("/media/V")),
              QStringLiteral("/Vault/b.mp3"));
    EXPECT_EQ(PathScope::placeOutput("/out/b.mp3", {"/home/a.mp4"}, roots, std::nullopt), QStringLiteral("/out/b.mp3"));
}

TEST(JoinPlanTest, ListEscapesApostrophesAndReadsBack)
{
    const QStringList parts{"/path/It's here.mov", "/path/b.mov"};
    const QString text = JoinPlan::concatListText(parts);
    // Inside single quotes an apostrophe can't be escaped, so the text closes the quote, writes \'
    // and opens it again: It's becomes It'\''s.
    EXPECT_EQ(text, QStringLiteral("file '/path/It'\\''s here.mov'\nfile '/path/b.mov'\n"));
    // Gives the path after "-i" and then the files the list names, unquoted again; the output
    // isn't an input and is left out.
    EXPECT_EQ(JoinPlan::inputPaths({"-i", "/list.txt", "out.mp4"}, text),
              (QStringList{"/list.txt", "/path/It's here.mov", "/path/b.mov"}));
    EXPECT_EQ(JoinPlan::inputPaths({"-y", "out.mp4"}, std::nullopt), QStringList());
    EXPECT_EQ(JoinPlan::inputPaths({}, QStringLiteral("ffconcat version 1.0\nduration 3\n")), QStringList());
    EXPECT_EQ(JoinPlan::concatListText({}), QString());
    // Each entry of the list takes one line, so a path with a line break doesn't fit.
    EXPECT_FALSE(JoinPlan::fitsConcatList("/a\nb.mp4"));
    EXPECT_EQ(JoinPlan::outputURL("/Movies/Trip.mov", true), QStringLiteral("/Movies/Trip (joined).mp4"));
    // Only the last extension is replaced, so "a.b.flac" keeps its "a.b".
    EXPECT_EQ(JoinPlan::outputURL("/Music/a.b.flac", false), QStringLiteral("/Music/a.b (joined).m4a"));
}

TEST(JoinPlanTest, CopyArgumentsFollowTheDecisions)
{
    // The "?" lets the video map match nothing, so parts with sound only still work. Chosen sound
    // tracks are mapped one by one without it, so a missing one is an error in ffmpeg.
    EXPECT_EQ(JoinPlan::copyArguments("/l.txt", "/o.mp4", VideoStreamAction::copy(QStringLiteral("hvc1")),
                                      AudioStreamAction::Copy, QList<int>{0, 2}),
              (QStringList{"-y", "-nostdin", "-fflags", "+genpts", "-f", "concat", "-safe", "0", "-i", "/l.txt",
                           "-avoid_negative_ts", "make_zero", "-map", "0:v:0?", "-sn", "-map", "0:a:0", "-map",
                           "0:a:2", "-c:v", "copy", "-tag:v", "hvc1", "-c:a", "copy", "-movflags", "+faststart",
                           "/o.mp4"}));
    // An empty choice of tracks means all of them, as no choice does in the next case.
    EXPECT_EQ(JoinPlan::copyArguments("/l.txt", "/o.mp4", VideoStreamAction::transcode(), AudioStreamAction::Transcode,
                                      QList<int>{}),
              (QStringList{"-y", "-nostdin", "-fflags", "+genpts", "-f", "concat", "-safe", "0", "-i", "/l.txt",
                           "-avoid_negative_ts", "make_zero", "-map", "0:v:0?", "-sn", "-map", "0:a?", "-c:v",
                           "libx264", "-b:v", "6000k", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-b:a",
                           "192k", "-movflags", "+faststart", "/o.mp4"}));
    // mid(15) skips the part that ends with "-sn" in the full lists above. With no action for
    // picture or sound no codec options are written, yet the sound map stays.
    EXPECT_EQ(JoinPlan::copyArguments("/l.txt", "/o.m4a", VideoStreamAction::none(), AudioStreamAction::None,
                                      std::nullopt)
                  .mid(15),
              (QStringList{"-map", "0:a?", "-movflags", "+faststart", "/o.m4a"}));
}

TEST(JoinPlanTest, ReencodeGraphs)
{
    const auto video = JoinPlan::reencodeArguments({"/a.mp4", "/b.mp4"}, true, "/o.mp4", 1, QList<int>{0, 1});
    // The concat filter wants all streams of one part before those of the next, hence video, sound
    // 0 and sound 1 of input 0, then the same of input 1. The two chosen tracks outrank the count
    // of 1 passed before them.
    EXPECT_EQ(video, (QStringList{"-y", "-nostdin", "-i", "/a.mp4", "-i", "/b.mp4", "-filter_complex",
                                  "[0:v:0][0:a:0][0:a:1][1:v:0][1:a:0][1:a:1]concat=n=2:v=1:a=2[v][a0][a1]", "-map",
                                  "[v]", "-map", "[a0]", "-map", "[a1]", "-c:v", "libx264", "-b:v", "6000k",
                                  "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart",
                                  "/o.mp4"}));
    // A count of 0 with no choice still joins one sound track. Index 7 is the graph: two flags,
    // two "-i" pairs and "-filter_complex" come before it.
    const auto defaultCount = JoinPlan::reencodeArguments({"/a.mp4", "/b.mp4"}, true, "/o.mp4", 0, std::nullopt);
    EXPECT_EQ(defaultCount.at(7), QStringLiteral("[0:v:0][0:a:0][1:v:0][1:a:0]concat=n=2:v=1:a=1[v][a0]"));
    // Without video neither the count of 3 nor the chosen track 1 matters: the first sound track
    // of each part is joined.
    const auto sound = JoinPlan::reencodeArguments({"/a", "/b", "/c"}, false, "/o.m4a", 3, QList<int>{1});
    EXPECT_EQ(sound, (QStringList{"-y", "-nostdin", "-i", "/a", "-i", "/b", "-i", "/c", "-filter_complex",
                                  "[0:a:0][1:a:0][2:a:0]concat=n=3:v=0:a=1[a]", "-map", "[a]", "-c:a", "aac", "-b:a",
                                  "256k", "/o.m4a"}));
}

TEST(JoinPlanTest, StreamsMatchIgnoresProfileAndLanguages)
{
    MediaStreams a;
    a.videoCodec = QStringLiteral("h264");
    a.videoProfile = QStringLiteral("High");
    a.audioCodec = QStringLiteral("aac");
    a.audioChannels = 2;
    a.audioLanguages = {"eng"};
    MediaStreams b = a;
    b.videoProfile = QStringLiteral("Main");
    b.audioLanguages = {"fra"};
    EXPECT_TRUE(JoinPlan::streamsMatch({a, b}));
    // No parts at all don't count as matching.
    EXPECT_FALSE(JoinPlan::streamsMatch({}));
    MediaStreams c = a;
    // An unknown channel count differs from a known one, so such parts aren't taken for alike.
    c.audioChannels = std::nullopt;
    EXPECT_FALSE(JoinPlan::streamsMatch({a, c}));
    MediaStreams d = a;
    d.audioStreamCount = 2;
    EXPECT_FALSE(JoinPlan::streamsMatch({a, d}));
}

TEST(SplitPlanTest, PartsDropPointsTooNearTheEndsOrEachOther)
{
    using P = SplitPlan::Part;
    // Points may come unsorted. 0.05 and 9.95 lie too near the ends and 5.05 too near 5, so only
    // the cut at 5 is left.
    EXPECT_EQ(SplitPlan::parts({5, 0.05, 9.95, 5.05}, 10), (QList<P>{{0, 5}, {5, 10}}));
    EXPECT_EQ(SplitPlan::parts({}, 10), (QList<P>{{0, 10}}));
    EXPECT_EQ(SplitPlan::parts({3}, 0), QList<P>());
    // A NaN point is dropped and the others still cut.
    EXPECT_EQ(SplitPlan::parts({std::numeric_limits<double>::quiet_NaN(), 2, 7}, 10),
              (QList<P>{{0, 2}, {2, 7}, {7, 10}}));
    EXPECT_EQ(SplitPlan::partURL("/v/Clip.mp4", 3, "mp4"),
              (QStringList{"/v/Clip part 1.mp4", "/v/Clip part 2.mp4", "/v/Clip part 3.mp4"}));
    // A count of 0 still gives one name.
    EXPECT_EQ(SplitPlan::partURL("/v/Clip.mp4", 0, "mov"), QStringList{"/v/Clip part 1.mov"});
}

TEST(SplitPlanTest, SnapTakesTheNearestEligibleFirstOnTies)
{
    // 2 and 4 are equally far from 3, so the one listed first wins; the next line turns the list
    // round and gets 4.
    EXPECT_EQ(SplitPlan::snapTime({2, 4}, 3, 0, 10), 2.0);
    EXPECT_EQ(SplitPlan::snapTime({4, 2}, 3, 0, 10), 4.0);
    // 1 lies below the lower limit of 2 and 12 above the upper limit of 10, so nothing is left to
    // snap to.
    EXPECT_EQ(SplitPlan::snapTime({1, 12}, 5, 2, 10), std::nullopt);
    EXPECT_EQ(SplitPlan::snapTime({1, 6, 4.5}, 5, 0, 10), 4.5);
}

TEST(SplitPlanTest, SpanArgumentsPickACodecFittingContainer)
{
    using M = SplitPlan::Mode;
    // Both times stand before "-i", so "-to" is a position in the source, not a length of the
    // output.
    EXPECT_EQ(SplitPlan::spanArguments("/a.mp4", 65.4, 3600, M::Lossless, "/o.mp4"),
              (QStringList{"-y", "-nostdin", "-ss", "00:01:05.400", "-to", "01:00:00.000", "-i", "/a.mp4", "-c",
                           "copy", "/o.mp4"}));
    // 59.9996 rounds to 60.000 at millisecond precision and has to carry into the minutes, never
    // reading 00:00:60.000.
    EXPECT_EQ(SplitPlan::spanArguments("/a.mp3", 0, 59.9996, M::Precise, "/o.m4a"),
              (QStringList{"-y", "-nostdin", "-ss", "00:00:00.000", "-to", "00:01:00.000", "-i", "/a.mp3", "-vn",
                           "-c:v", "libx264", "-b:v", "6000k", "-c:a", "aac", "-b:a", "192k", "/o.m4a"}));
    // Lossless keeps the source's container. Precise encodes H.264 and AAC, so mov and MKV stay,
    // spelling included, WebM turns into mp4 and sound files into m4a.
    const std::tuple<const char*, M, const char*> extensions[] = {
        {"/a.mov", M::Precise, "mov"}, {"/a.MKV", M::Precise, "MKV"}, {"/a.webm", M::Precise, "mp4"},
        {"/a.mp3", M::Precise, "m4a"}, {"/a.flac", M::Precise, "m4a"}, {"/a.webm", M::Lossless, "webm"},
    };
    for (const auto& [source, mode, extension] : extensions)
        EXPECT_EQ(SplitPlan::outputExtension(source, mode), QString::fromLatin1(extension)) << source;
}

TEST(AudioConvertFormatTest, ArgumentsLabelsAndExtensions)
{
    EXPECT_EQ(AudioConvertFormats::ffmpegArguments("/in.flac", AudioConvertFormat::Mp3_320, "/out.mp3"),
              (QStringList{"-y", "-nostdin", "-i", "/in.flac", "-vn", "-c:a", "libmp3lame", "-b:a", "320k", "/out.mp3"}));
    // PCM has no bitrate to choose, so "-b:a" is left out.
    EXPECT_EQ(AudioConvertFormats::ffmpegArguments("/in.mp4", AudioConvertFormat::Wav, "/o.wav"),
              (QStringList{"-y", "-nostdin", "-i", "/in.mp4", "-vn", "-c:a", "pcm_s16le", "/o.wav"}));
    EXPECT_EQ(AudioConvertFormats::label(AudioConvertFormat::M4a), QStringLiteral("AAC (m4a) · 256 kbps"));
    EXPECT_EQ(AudioConvertFormats::fileExtension(AudioConvertFormat::Mp3_128), QStringLiteral("mp3"));
    EXPECT_EQ(AudioConvertFormats::fromRawValue(QStringLiteral("flac")), AudioConvertFormat::Flac);
    // Raw values are matched with their case.
    EXPECT_EQ(AudioConvertFormats::fromRawValue(QStringLiteral("FLAC")), std::nullopt);
}

TEST(LanguageNameTest, NamesCodesTracksAndUnknowns)
{
    EXPECT_EQ(ConvertModel::languageName("eng", 0), QStringLiteral("English"));
    // "und" and an empty code name no language, so the track's number is shown, counted from 1.
    EXPECT_EQ(ConvertModel::languageName("und", 1), QStringLiteral("Track 2"));
    EXPECT_EQ(ConvertModel::languageName("", 0), QStringLiteral("Track 1"));
    // A code without a known name is shown in capitals. The match is on the exact lower-case
    // three-letter code, so "en" and "ENG" end up here too.
    EXPECT_EQ(ConvertModel::languageName("ita", 0), QStringLiteral("ITA"));
    EXPECT_EQ(ConvertModel::languageName("en", 0), QStringLiteral("EN"));
    EXPECT_EQ(ConvertModel::languageName("ENG", 0), QStringLiteral("ENG"));
}
