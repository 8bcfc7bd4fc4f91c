/*
 * Takes the file player through its life: loading, seeking, playing to the end, changing the
 * picture and failing. Each test builds its own player with silent audio on clips the suite
 * shares. Results arrive asynchronously, so the tests record signals with QSignalSpy and wait on a
 * condition before they check state. Pictures are read from frames(), where latest() is the newest
 * one and serial() tells a new one from an old one.
 */
#include "platform/media/GstPlayer.h"

#include "BusMessageCounter.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace varnel::media {
namespace {

// Small clips from lavfi sources, made once for the whole suite.
class GstPlayerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Comes first, because clip() and the other path helpers dereference s_dir.
        s_dir = new test::TempDir;
        const QString grey = QStringLiteral("color=c=gray:size=160x90:rate=25:duration=2");
        const QString tone = QStringLiteral("sine=frequency=440:duration=2");
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", grey, "-f", "lavfi", "-i", tone, "-c:v", "mpeg4",
                                     "-c:a", "aac", "-shortest", clip()}));
        // The orientation tag is kept only when the stream is copied.
        const QString landscape = s_dir->file(QStringLiteral("landscape.mp4"));
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", QStringLiteral("testsrc=size=160x90:rate=25:duration=1"),
                                     "-c:v", "mpeg4", landscape}));
        ASSERT_TRUE(test::makeMedia({"-i", landscape, "-c", "copy", "-metadata:s:v:0", "rotate=90", portrait()}));
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", tone, "-c:a", "aac", audioOnly()}));
        // The first quarter of a file whose index comes last: the header, part of the
        // picture data, no index.
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", grey, "-c:v", "mpeg4", s_dir->file("index-last.mp4")}));
        QFile full(s_dir->file("index-last.mp4"));
        ASSERT_TRUE(full.open(QIODevice::ReadOnly));
        s_dir->write(QStringLiteral("truncated.mp4"), full.readAll().left(full.size() / 4));
    }
    // The exchange leaves s_dir null, so no dangling pointer outlives the folder.
    static void TearDownTestSuite() { delete std::exchange(s_dir, nullptr); }

    static QString clip() { return s_dir->file(QStringLiteral("clip.mp4")); }
    static QString portrait() { return s_dir->file(QStringLiteral("portrait.mp4")); }
    static QString audioOnly() { return s_dir->file(QStringLiteral("tone.m4a")); }
    static QString truncated() { return s_dir->file(QStringLiteral("truncated.mp4")); }

    static GstPlayer::Options silent() { return GstPlayer::Options{.silentAudio = true}; }

    // Average brightness from 0 to 255 with the usual weights for red, green and blue. They add up
    // to 1, so a grey of 128 gives 128. The image must not be empty, as the sum is divided by its
    // pixel count.
    static double meanLuma(const QImage& image)
    {
        double sum = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                sum += 0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel);
            }
        }
        return sum / (image.width() * image.height());
    }

    static test::TempDir* s_dir;
};

test::TempDir* GstPlayerTest::s_dir = nullptr;

TEST_F(GstPlayerTest, PlaysFramesToTheEndAndPausesThere)
{
    GstPlayer player(silent());
    QSignalSpy ended(&player, &Player::endOfItem);
    QSignalSpy ticks(&player, &Player::tick);
    player.setSource(clip());
    // Loading alone doesn't start playback; the rate turns 1 with play(), before any frame has
    // been waited for.
    EXPECT_EQ(player.rate(), 0);
    player.play();
    EXPECT_EQ(player.rate(), 1);
    ASSERT_TRUE(test::waitFor([&] { return !player.frames().latest().isNull(); }));
    EXPECT_EQ(player.frames().latest().size(), QSize(160, 90));
    ASSERT_TRUE(test::waitFor([&] { return !ended.isEmpty(); }));
    EXPECT_EQ(player.rate(), 0);
    EXPECT_FALSE(ticks.isEmpty());
    ASSERT_TRUE(player.duration().has_value());
    EXPECT_NEAR(*player.duration(), 2.0, 0.1);
    // At the end the position stays there instead of going back to 0.
    EXPECT_NEAR(player.currentTime(), *player.duration(), 0.1);
    EXPECT_EQ(player.naturalSize(), QSize(160, 90));

    // Play from the end starts over: the first tick after it lies before the end.
    ticks.clear();
    player.play();
    ASSERT_TRUE(test::waitFor([&] { return !ticks.isEmpty(); }));
    // A tick carries its time in seconds as the first argument. With a clip of 2 s, the first one
    // after the restart must lie before about 1.9 s.
    EXPECT_LT(ticks.first().first().toDouble(), *player.duration() - 0.1);
    player.pause();
    EXPECT_EQ(player.rate(), 0);
}

TEST_F(GstPlayerTest, FreesEveryBusMessageOfAPlayedFile)
{
    // Made before the player, so that it counts from the first message, and outside the block, so
    // that it can still be asked once the player is gone.
    test::BusMessageCounter messages;
    {
        GstPlayer player(silent());
        QSignalSpy ended(&player, &Player::endOfItem);
        player.setSource(clip());
        player.play();
        ASSERT_TRUE(test::waitFor([&] { return !ended.isEmpty(); }));
    }
    // The player stops its pipeline as it goes: no message is in flight any more.
    EXPECT_GT(messages.made(), 0u);
    // Zero alive proves something because made() has just shown that messages were counted at all.
    EXPECT_EQ(messages.alive(), 0u);
}

TEST_F(GstPlayerTest, SeeksExactlyAndReportsTheLandingTick)
{
    GstPlayer player(silent());
    QSignalSpy ticks(&player, &Player::tick);
    player.setSource(clip());
    player.seek(1.24); // before the file is ready: kept and applied once it is
    ASSERT_TRUE(test::waitFor([&] { return !ticks.isEmpty(); }));
    // At 25 fps a frame lasts 0.04 s, so 1.24 s is exactly frame 31 and 0.52 s frame 13. The tick
    // must name the requested time to the millisecond, while currentTime() may be off by half a
    // frame.
    EXPECT_NEAR(ticks.last().at(0).toDouble(), 1.24, 0.001);
    EXPECT_NEAR(player.currentTime(), 1.24, 0.02);
    // Without this the landing tick of the first seek would satisfy the wait for the second.
    ticks.clear();
    player.seek(0.52);
    ASSERT_TRUE(test::waitFor([&] { return !ticks.isEmpty(); }));
    EXPECT_NEAR(player.currentTime(), 0.52, 0.02);
}

TEST_F(GstPlayerTest, GivesTheUprightSizeOfARotatedVideo)
{
    GstPlayer player(silent());
    QSignalSpy sized(&player, &Player::naturalSizeChanged);
    player.setSource(portrait());
    ASSERT_TRUE(test::waitFor([&] { return !sized.isEmpty(); }));
    EXPECT_EQ(player.naturalSize(), QSize(90, 160));
    ASSERT_TRUE(test::waitFor([&] { return !player.frames().latest().isNull(); }));
    // The frames themselves are turned as well, not just the reported size.
    EXPECT_EQ(player.frames().latest().size(), QSize(90, 160));
}

TEST_F(GstPlayerTest, BrightnessRaisesTheMeanLuma)
{
    GstPlayer player(silent());
    QSignalSpy ticks(&player, &Player::tick);
    player.setSource(clip());
    // No play() here: a loaded, paused player already shows its first frame.
    ASSERT_TRUE(test::waitFor([&] { return !player.frames().latest().isNull(); }));
    const double neutral = meanLuma(player.frames().latest());

    // Contrast and saturation stay at 1, so the rise in luma comes from the brightness.
    player.setPictureBalance({.brightness = 0.15, .contrast = 1, .saturation = 1});
    // latest() holds the old picture until another arrives. Waiting for a higher serial keeps the
    // test from measuring the frame made before the change.
    const quint64 before = player.frames().serial();
    player.seek(0.5); // a fresh frame through the filter
    ASSERT_TRUE(test::waitFor([&] { return player.frames().serial() > before && !ticks.isEmpty(); }));
    EXPECT_GT(meanLuma(player.frames().latest()), neutral + 20);
}

TEST_F(GstPlayerTest, PlaysSoundOnlyToItsEnd)
{
    GstPlayer player(silent());
    QSignalSpy ended(&player, &Player::endOfItem);
    player.setSource(audioOnly());
    player.play();
    ASSERT_TRUE(test::waitFor([&] { return !ended.isEmpty(); }));
    // Without a video stream the size is absent rather than 0x0, and the end is still reported.
    EXPECT_EQ(player.naturalSize(), std::nullopt);
    EXPECT_TRUE(player.frames().latest().isNull());
}

TEST_F(GstPlayerTest, ReportsAFileItCannotPlay)
{
    GstPlayer player(silent());
    QSignalSpy failed(&player, &Player::failed);
    player.setSource(truncated());
    player.play();
    ASSERT_TRUE(test::waitFor([&] { return !failed.isEmpty(); }));
    EXPECT_FALSE(failed.first().at(0).toString().isEmpty());
    // The failure takes back the rate that play() had asked for.
    EXPECT_EQ(player.rate(), 0);
}

TEST_F(GstPlayerTest, DropsWhatAnEarlierLoadReportsLate)
{
    GstPlayer player(silent());
    QSignalSpy ended(&player, &Player::endOfItem);
    QSignalSpy failed(&player, &Player::failed);
    player.setSource(truncated());
    player.play();
    // Nothing waits between the two loads, so the first one's error can only turn up while the
    // second is current.
    player.setSource(clip()); // at once, before the truncated file's error arrives
    player.play();
    // Waiting for the whole 2 s clip gives the late error time to arrive, which is what makes an
    // empty `failed` meaningful.
    ASSERT_TRUE(test::waitFor([&] { return !ended.isEmpty(); }));
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(ended.size(), 1);
}

} // namespace
} // namespace varnel::media
