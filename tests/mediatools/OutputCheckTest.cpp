/*
 * Runs OutputCheck against real files written to a temporary folder. The playlist cases write an
 * index.m3u8 with its segments and ask hlsProblem about it. The other tests have ffmpeg make short
 * tones, measure them with ffprobe and hold them against an Expected. In both, an empty result
 * means the output is whole, and a problem carries a kind and a text.
 */
#include "mediatools/OutputCheck.h"

#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace varnel;
using Kind = OutputCheck::Problem::Kind;

namespace {

// A transport stream segment of `packets` packets, each opening with the sync byte.
QByteArray segment(int packets)
{
    QByteArray bytes;
    // One sync byte and 187 zeros make 188 bytes a packet, so segment(40) is 7520 bytes and
    // segment(12) is 2256.
    for (int i = 0; i < packets; ++i)
        bytes += '\x47' + QByteArray(187, '\0');
    return bytes;
}

struct HlsCase {
    // Becomes the last part of the test's name, so it must be unique and hold no spaces.
    const char* name;
    QByteArray playlist;
    // The files to put on disk, whatever the playlist lists; leaving one out is how a case makes a
    // segment missing.
    QList<std::pair<const char*, QByteArray>> segments;
    bool whole;
};

class OutputCheckHlsTest : public ::testing::TestWithParam<HlsCase> {};

TEST_P(OutputCheckHlsTest, APlaylistIsWholeOnlyWhenItEndsAndListsWholeSegments)
{
    test::TempDir dir;
    const QString playlist = dir.write(QStringLiteral("index.m3u8"), GetParam().playlist);
    // The playlists name their segments without a folder, so the files go beside the playlist.
    for (const auto& [name, bytes] : GetParam().segments)
        dir.write(QString::fromLatin1(name), bytes);
    const auto problem = OutputCheck::hlsProblem(playlist);
    EXPECT_EQ(!problem, GetParam().whole) << (problem ? problem->text.toStdString() : std::string());
}

// Lists 8 s in two segments and ends properly, so the cases that share it differ only in the files
// on disk.
const QByteArray kTwoSegments = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n#EXT-X-PLAYLIST-TYPE:EVENT\n"
                                "#EXTINF:6.000000,\nseg0000.ts\n#EXTINF:2.000000,\nseg0001.ts\n#EXT-X-ENDLIST\n";

// The cut segment keeps 4096 bytes, which is 21 packets (3948 bytes) and 148 bytes of the next. An
// empty segment passes when listed with 0 s and fails when listed with 2 s.
INSTANTIATE_TEST_SUITE_P(
    Streams, OutputCheckHlsTest,
    ::testing::Values(
        HlsCase{"Whole", kTwoSegments, {{"seg0000.ts", segment(40)}, {"seg0001.ts", segment(12)}}, true},
        HlsCase{"EmptyPlaylist", "", {}, false},
        HlsCase{"NoEndMarker", "#EXTM3U\n#EXTINF:6.000000,\nseg0000.ts\n", {{"seg0000.ts", segment(40)}}, false},
        // An ended playlist is whole: a start at or past the end has nothing to list, and
        // ffmpeg lists one empty segment of 0 s.
        HlsCase{"NoSegments", "#EXTM3U\n#EXT-X-ENDLIST\n", {}, true},
        HlsCase{"StartPastTheEnd",
                "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:0\n#EXT-X-MEDIA-SEQUENCE:0\n"
                "#EXT-X-PLAYLIST-TYPE:EVENT\n#EXTINF:0.000000,\nseg0000.ts\n#EXT-X-ENDLIST\n",
                {{"seg0000.ts", {}}}, true},
        HlsCase{"EmptySegmentOfSomeLength",
                "#EXTM3U\n#EXTINF:2.000000,\nseg0000.ts\n#EXT-X-ENDLIST\n", {{"seg0000.ts", {}}}, false},
        HlsCase{"MissingSegment", kTwoSegments, {{"seg0000.ts", segment(40)}}, false},
        HlsCase{"EmptySegment", kTwoSegments, {{"seg0000.ts", segment(40)}, {"seg0001.ts", {}}}, false},
        HlsCase{"SegmentCutInAPacket", kTwoSegments,
                {{"seg0000.ts", segment(40)}, {"seg0001.ts", segment(40).left(4096)}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A 2 s tone read back against what runs were to write.
TEST(OutputCheckTest, ReadsTheOutputsStreamsAndLengthBack)
{
    test::TempDir dir;
    const QString tone = dir.file(QStringLiteral("tone.m4a"));
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "aac", tone}));
    const QString ffprobe = QStringLiteral("/usr/bin/ffprobe");

    const auto measured = OutputCheck::measureBlocking(ffprobe, tone);
    ASSERT_TRUE(measured);
    EXPECT_TRUE(measured->audio);
    EXPECT_FALSE(measured->video);
    // AAC is stored in frames of fixed size, so the length read back need not be exactly 2 s.
    EXPECT_NEAR(measured->seconds, 2.0, 0.1);

    EXPECT_FALSE(OutputCheck::problemBlocking(ffprobe, tone, OutputCheck::copyOf(tone)));
    EXPECT_FALSE(OutputCheck::problemBlocking(ffprobe, tone, {OutputCheck::leastFor(2.0), true, false}));
    // With a least length of 0, only the missing picture can fail the tone.
    const auto noPicture = OutputCheck::problemBlocking(ffprobe, tone, {0, false, true});
    ASSERT_TRUE(noPicture);
    EXPECT_EQ(noPicture->kind, Kind::MissingStream);
    // The tone is 1 s short of 3 s, more than leastFor forgives.
    const auto tooShort = OutputCheck::problemBlocking(ffprobe, tone, {OutputCheck::leastFor(3.0), true, false});
    ASSERT_TRUE(tooShort);
    EXPECT_EQ(tooShort->kind, Kind::TooShort);

    // Short of a planned figure (a container's guess) but as long as its source: whole.
    OutputCheck::Expected guessed{OutputCheck::leastFor(3.0), true, false};
    guessed.sources = {tone};
    EXPECT_FALSE(OutputCheck::problemBlocking(ffprobe, tone, guessed));
    const QString longer = dir.file(QStringLiteral("longer.m4a"));
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-c:a", "aac", longer}));
    // The least length is still the one for 3 s, but now the source lasts 4 s, so a 2 s output is
    // short of both.
    guessed.sources = {longer};
    EXPECT_TRUE(OutputCheck::problemBlocking(ffprobe, tone, guessed));
    // Starting 2 s into the 4 s source leaves 2 s to write, which the tone has.
    guessed.sourceStart = 2;
    EXPECT_FALSE(OutputCheck::problemBlocking(ffprobe, tone, guessed));

    // Cut short of its index (an MP4's "moov" goes last): it doesn't open.
    const QByteArray bytes = test::readFile(tone);
    const QString cut = dir.write(QStringLiteral("cut.m4a"), bytes.left(bytes.size() / 2));
    // Nothing is expected of the file here, so the failure comes from reading it alone.
    const auto unreadable = OutputCheck::problemBlocking(ffprobe, cut, {});
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->kind, Kind::Unreadable);
    EXPECT_FALSE(unreadable->diskFull);
    const auto nothing = OutputCheck::problemBlocking(ffprobe, dir.write(QStringLiteral("empty.m4a"), {}), {});
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->kind, Kind::Unreadable);
}

// A join of two 0.5 s MP3s decoded and joined into an M4A lasts 1 s, less than their packets
// (each carries its encoder's delay and padding): whole. One that lost a part is not.
TEST(OutputCheckTest, AJoinMayLoseWhatItsPartsPaddingExplainsAndNoMore)
{
    test::TempDir dir;
    const QString ffprobe = QStringLiteral("/usr/bin/ffprobe");
    const QStringList parts{dir.file(QStringLiteral("one.mp3")), dir.file(QStringLiteral("two.mp3"))};
    for (const QString& part : parts)
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-c:a", "libmp3lame", part}));
    const auto measured = OutputCheck::measureBlocking(ffprobe, parts.first());
    ASSERT_TRUE(measured);
    // 0.5 s is 22050 samples; with 1105 and 1037 more it is 24192, or 21 MP3 frames of 1152. The
    // extra is about 0.049 s a part.
    EXPECT_NEAR(measured->soundPaddingSeconds, (1105 + 1037) / 44100.0, 0.001);

    const QString joined = dir.file(QStringLiteral("joined.m4a"));
    ASSERT_TRUE(test::makeMedia({"-i", parts[0], "-i", parts[1], "-filter_complex", "[0:a:0][1:a:0]concat=n=2:v=0:a=1[a]",
                                 "-map", "[a]", "-c:a", "aac", joined}));
    const QString lostOne = dir.file(QStringLiteral("lost one.m4a"));
    // Holds the first part alone, about 0.5 s of the 1 s planned.
    ASSERT_TRUE(test::makeMedia({"-i", parts[0], "-c:a", "aac", lostOne}));

    // As the queue asks: the parts' containers' figures, then what their packets hold.
    OutputCheck::Expected expected;
    double planned = 0;
    for (const QString& part : parts)
        planned += OutputCheck::measureBlocking(ffprobe, part)->seconds;
    // The join margin is used twice: in working out leastSeconds, and in the margin field that
    // goes with the sources.
    expected.leastSeconds = OutputCheck::least(planned, OutputCheck::Margin::join);
    expected.sources = parts;
    expected.margin = OutputCheck::Margin::join;
    EXPECT_FALSE(OutputCheck::problemBlocking(ffprobe, joined, expected));
    // Padding explains about 0.1 s for the two parts together, far less than the half second lost
    // here.
    const auto lost = OutputCheck::problemBlocking(ffprobe, lostOne, expected);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->kind, Kind::TooShort);
}

} // namespace
