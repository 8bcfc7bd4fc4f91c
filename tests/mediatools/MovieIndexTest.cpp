// The in-process reader of a movie's index against ffprobe's packet pass over the same files,
// and its refusals of cut, fragmented and malformed files.
#include "mediatools/MovieIndex.h"
#include "mediatools/OutputCheck.h"
#include "platform/RegularFile.h"

#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace varnel;
using Measured = OutputCheck::Measured;

namespace {

const QString kFfprobe = QStringLiteral("/usr/bin/ffprobe");

using Verdict = movie_index::Reading::Verdict;

movie_index::Reading reading(const QString& path)
{
    const RegularFile opened(path);
    return movie_index::measureDescriptor(opened.descriptor());
}

std::optional<Measured> inProcess(const QString& path)
{
    const movie_index::Reading read = reading(path);
    return read.verdict == Verdict::measured ? std::optional(read.measured) : std::nullopt;
}

QStringList picture(double seconds, const QString& extra = {})
{
    return {"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=160x120:rate=25:duration=%1%2").arg(seconds).arg(extra)};
}

QStringList sound(double seconds)
{
    return {"-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)};
}

const QStringList kH264Aac{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"};

// Each case writes its file into the folder and answers its path, empty on failure. `length`
// is the span the file presents (its sound and picture together), `start` where it starts.
struct MovieCase {
    const char* name;
    std::function<QString(const test::TempDir&)> make;
    double start;
    double length;
    bool audio;
    bool video;
};

QString made(const QString& path, const QStringList& arguments)
{
    return test::makeMedia(arguments + QStringList{path}) ? path : QString();
}

// A 60 s clip with a keyframe every 2 s, cut losslessly from `from` to `to`.
QString trimmed(const test::TempDir& dir, const QString& name, double from, double to)
{
    const QString clip = dir.file(QStringLiteral("%1-source.mp4").arg(name));
    if (!test::makeMedia(picture(60) + sound(60) + kH264Aac + QStringList{"-g", "50", clip}))
        return {};
    return made(dir.file(name + QStringLiteral(".mp4")),
                {"-ss", QString::number(from), "-to", QString::number(to), "-i", clip, "-c", "copy"});
}

// 3 s of AAC sound with a one-frame picture beside it, written as `pictureCodec` says.
QString withStill(const test::TempDir& dir, const QString& name, const QStringList& pictureCodec)
{
    const QString still = made(dir.file("still.png"), picture(1) + QStringList{"-frames:v", "1"});
    if (still.isEmpty())
        return {};
    return made(dir.file(name),
                sound(3) + QStringList{"-i", still, "-map", "0", "-map", "1", "-c:a", "aac"} + pictureCodec);
}

const MovieCase kCases[] = {
    {"H264AacWithBFrames", [](const test::TempDir& d) { return made(d.file("a.mp4"), picture(4) + sound(4) + kH264Aac); },
     0, 4, true, true},
    {"AacM4a", [](const test::TempDir& d) { return made(d.file("b.m4a"), sound(3) + QStringList{"-c:a", "aac"}); },
     0, 3, true, false},
    {"MjpegAacMov",
     [](const test::TempDir& d) {
         return made(d.file("c.mov"), picture(2) + sound(2) + QStringList{"-c:v", "mjpeg", "-c:a", "aac"});
     },
     0, 2, true, true},
    {"SoundShorterThanPicture",
     [](const test::TempDir& d) { return made(d.file("d.mp4"), picture(4) + sound(2) + kH264Aac); }, 0, 4, true, true},
    {"SoundLongerThanPicture",
     [](const test::TempDir& d) { return made(d.file("e.mp4"), picture(2) + sound(4) + kH264Aac); }, 0, 4, true, true},
    {"ChapterTrackPastTheMedia",
     [](const test::TempDir& d) {
         const QString chapters = d.write(
             "chapters.txt", ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=20000\ntitle=All\n");
         return made(d.file("f.mp4"), picture(3) + sound(3)
                                          + QStringList{"-f", "ffmetadata", "-i", chapters, "-map", "0", "-map", "1",
                                                        "-map_chapters", "2"}
                                          + kH264Aac);
     },
     0, 3, true, true},
    {"StartOffset",
     [](const test::TempDir& d) {
         return made(d.file("g.mp4"), picture(8) + sound(8) + kH264Aac + QStringList{"-output_ts_offset", "10"});
     },
     10, 8, true, true},
    {"Faststart",
     [](const test::TempDir& d) {
         return made(d.file("h.mp4"), picture(3) + sound(3) + kH264Aac + QStringList{"-movflags", "+faststart"});
     },
     0, 3, true, true},
    {"LosslessTrimOnAKeyframe", [](const test::TempDir& d) { return trimmed(d, "i", 10, 50); }, 0, 40, true, true},
    // The picture starts at the keyframe before 11 s; the edit list hides the second before.
    {"LosslessTrimBetweenKeyframes", [](const test::TempDir& d) { return trimmed(d, "j", 11, 50); }, 0, 39, true, true},
    {"VeryShort", [](const test::TempDir& d) { return made(d.file("k.mp4"), picture(0.3) + sound(0.3) + kH264Aac); },
     0, 0.3, true, true},
    // ffmpeg keeps an M4A's cover as metadata ("covr"), no track: sound alone.
    {"M4aWithCover",
     [](const test::TempDir& d) { return withStill(d, "l.m4a", {"-c:v", "png", "-disposition:v", "attached_pic"}); },
     0, 3, true, false},
    // A still picture as a track of one sample is a picture stream, not a cover.
    {"OneFramePictureTrack", [](const test::TempDir& d) { return withStill(d, "m.mp4", {"-c:v", "mjpeg"}); }, 0, 3,
     true, true},
};

class MovieIndexTest : public ::testing::TestWithParam<MovieCase> {
protected:
    test::TempDir m_dir;
};

// The presented start of a kind: ffprobe's packet pass also counts what an edit list hides
// before it (an encoder's priming, the frames before a cut, at most one keyframe interval).
void expectSpanNear(const OutputCheck::Span& ours, const OutputCheck::Span& probed, double hiddenStart,
                    const char* kind)
{
    constexpr double kOnePacket = 0.05; // a frame at 25/s, an AAC packet, a timescale's rounding
    ASSERT_EQ(ours.present, probed.present) << kind;
    if (!ours.present)
        return;
    EXPECT_LE(ours.start - probed.start, hiddenStart + kOnePacket) << kind;
    EXPECT_GE(ours.start - probed.start, -kOnePacket) << kind;
    EXPECT_NEAR(ours.end, probed.end, kOnePacket) << kind;
}

TEST_P(MovieIndexTest, MeasuresAsFfprobesPacketPassDoes)
{
    const MovieCase& movie = GetParam();
    const QString path = movie.make(m_dir);
    ASSERT_FALSE(path.isEmpty());
    const std::optional<Measured> ours = inProcess(path);
    const std::optional<Measured> probed = OutputCheck::packetPassBlocking(kFfprobe, path, true);
    const std::optional<Measured> counted = OutputCheck::packetPassBlocking(kFfprobe, path, false);
    ASSERT_TRUE(ours);
    ASSERT_TRUE(probed);
    ASSERT_TRUE(counted);

    EXPECT_EQ(ours->audio, movie.audio);
    EXPECT_EQ(ours->video, movie.video);
    EXPECT_EQ(ours->audio, probed->audio);
    EXPECT_EQ(ours->video, probed->video);
    EXPECT_EQ(ours->soundPackets, counted->soundPackets);
    EXPECT_EQ(ours->picturePackets, counted->picturePackets);
    EXPECT_EQ(ours->soundPackets, probed->soundPackets);
    EXPECT_EQ(ours->picturePackets, probed->picturePackets);

    const double hidden = std::string(movie.name).starts_with("LosslessTrim") ? 2.0 : 0.1;
    expectSpanNear(ours->sound, probed->sound, hidden, "sound");
    expectSpanNear(ours->picture, probed->picture, hidden, "picture");
    const double start = std::min(ours->sound.present ? ours->sound.start : 1e9,
                                  ours->picture.present ? ours->picture.start : 1e9);
    EXPECT_NEAR(start, movie.start, 0.05);
    EXPECT_NEAR(ours->seconds, movie.length, 0.25); // a copy ends on whole frames past the cut
    EXPECT_TRUE(ours->timed);

    // The check reads it without a process: no ffprobe is there to run.
    const std::optional<Measured> checked = OutputCheck::measureBlocking(QStringLiteral("/nonexistent/ffprobe"), path);
    ASSERT_TRUE(checked);
    EXPECT_DOUBLE_EQ(checked->seconds, ours->seconds);
}

INSTANTIATE_TEST_SUITE_P(Movies, MovieIndexTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Cut files never measure whole: the index cut or gone is `cut`, and can't be read back (a
// packet pass would read what the index claims); the samples after a whole index cut measure
// only what is there.
TEST(MovieIndexRefusalTest, ACutMovieNeverMeasuresWhole)
{
    test::TempDir dir;
    const QString whole = made(dir.file("whole.mp4"), picture(4) + sound(4) + kH264Aac);
    const QString faststart = made(dir.file("faststart.mp4"),
                                   picture(4) + sound(4) + kH264Aac + QStringList{"-movflags", "+faststart"});
    ASSERT_FALSE(whole.isEmpty());
    ASSERT_FALSE(faststart.isEmpty());
    const std::optional<Measured> full = inProcess(faststart);
    ASSERT_TRUE(full);
    ASSERT_TRUE(inProcess(whole));
    const QByteArray bytes = test::readFile(whole);
    const QByteArray fastBytes = test::readFile(faststart);

    const struct {
        const char* name;
        QByteArray bytes;
        Verdict verdict;
        double atMostSeconds;
    } cut[] = {
        {"half.mp4", bytes.left(bytes.size() / 2), Verdict::cut, 0},
        {"ninety.mp4", bytes.left(bytes.size() * 9 / 10), Verdict::cut, 0},
        {"short100.mp4", bytes.left(bytes.size() - 100), Verdict::cut, 0},
        // The index first and whole, the samples after it cut: a whole-looking header.
        {"mdatninety.mp4", fastBytes.left(fastBytes.size() * 9 / 10), Verdict::measured, 3.8},
        {"mdathalf.mp4", fastBytes.left(fastBytes.size() / 2), Verdict::measured, 2.5},
        {"mdatshort100.mp4", fastBytes.left(fastBytes.size() - 100), Verdict::measured, 4.1},
    };
    for (const auto& file : cut) {
        const QString path = dir.write(file.name, file.bytes);
        const movie_index::Reading read = reading(path);
        EXPECT_EQ(read.verdict, file.verdict) << file.name;
        const std::optional<Measured> checked = OutputCheck::measureBlocking(kFfprobe, path);
        if (file.verdict == Verdict::cut) {
            EXPECT_FALSE(checked) << file.name;
            continue;
        }
        ASSERT_TRUE(checked) << file.name;
        EXPECT_LT(checked->soundPackets + checked->picturePackets, full->soundPackets + full->picturePackets)
            << file.name;
        EXPECT_LE(checked->seconds, file.atMostSeconds) << file.name;
        // A copy check against the whole file refuses it.
        EXPECT_TRUE(OutputCheck::problemBlocking(kFfprobe, path, OutputCheck::copyOf(faststart))) << file.name;
    }
}

// What this reader leaves to ffprobe, which still measures it.
TEST(MovieIndexRefusalTest, UnfamiliarMoviesAreLeftToFfprobe)
{
    test::TempDir dir;
    const QString fragmented = made(dir.file("fragmented.mp4"), picture(4) + sound(4) + kH264Aac
                                                                   + QStringList{"-movflags", "frag_keyframe+empty_moov"});
    // Raw sound is written one size for all samples and handed out a chunk at a time.
    const QString pcm = made(dir.file("pcm.mov"), sound(2) + QStringList{"-c:a", "pcm_s16le"});
    for (const QString& path : {fragmented, pcm}) {
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(reading(path).verdict, Verdict::unread) << path.toStdString();
        const std::optional<Measured> probed = OutputCheck::measureBlocking(kFfprobe, path);
        ASSERT_TRUE(probed) << path.toStdString();
        EXPECT_GT(probed->seconds, 1.9) << path.toStdString();
    }

    // Not a movie at all, or nothing.
    EXPECT_EQ(reading(dir.write("empty.mp4", {})).verdict, Verdict::unread);
    EXPECT_EQ(reading(dir.write("text.mp4", "just some text, long enough to hold a box header")).verdict,
              Verdict::unread);
    const QString tone = made(dir.file("tone.mka"), sound(1) + QStringList{"-c:a", "aac"});
    ASSERT_FALSE(tone.isEmpty());
    EXPECT_EQ(reading(tone).verdict, Verdict::unread);
}

} // namespace
