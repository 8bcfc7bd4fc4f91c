// The music player with a track on a disk that stops answering (a gocryptfs mount under
// kill -STOP): finding the track's decoded copy, opening a track the engine reads itself and
// closing the one it played never hold the window; once the disk answers the track plays (a
// decoded one from the copy already in the cache, without a second decode).
#include "PlayerFixture.h"
#include "mediatools/FFmpegDecoder.h"
#include "playback/DecodeCacheDecoder.h"
#include "support/StoppedDiskWatchdog.h"
#include "support/StoppedMount.h"
#include "support/TestTools.h"

#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace varnel {
namespace {

using test::makeTrack;

// The application's decode cache, counting what the player asks of it.
class CountingDecoder final : public TrackDecoder {
public:
    int lookUpsAnswered = 0;
    int decodes = 0;

    void lookUp(const QString& trackPath, std::function<void(const std::optional<QString>&)> done) override
    {
        m_real.lookUp(trackPath, [this, done = std::move(done)](const std::optional<QString>& copy) {
            ++lookUpsAnswered;
            done(copy);
        });
    }
    void decode(const QString& trackPath, std::function<void(const DecodeOutcome&)> done) override
    {
        ++decodes;
        m_real.decode(trackPath, std::move(done));
    }
    bool isToolUsable() override { return m_real.isToolUsable(); }

private:
    DecodeCacheDecoder m_real;
};

// The file's inode and modification time: a copy decoded again is a new file.
std::pair<ino_t, qint64> identity(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {0, 0};
    return {info.st_ino, qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

class PlayerStalledDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::fuseWorks())
            GTEST_SKIP() << "no FUSE or gocryptfs";
        mount = std::make_unique<test::GocryptfsMount>(dir, dir.file("cipher"), dir.file("mnt"));
        ASSERT_TRUE(mount->mounted());
        // Decoded through the cache (the engine can't read ogg), and decoded once already.
        ogg = makeTrack(test::makeTone(mount->point() + "/song.ogg", 2, "-c:a libvorbis"), "Song");
        ASSERT_FALSE(ogg.id.isEmpty());
        std::optional<QString> copy;
        bool decoded = false;
        FFmpegDecoder::decode(ogg.id, [&](const std::optional<QString>& path, const auto&) {
            copy = path;
            decoded = true;
        });
        ASSERT_TRUE(test::waitFor([&] { return decoded; }, 120'000));
        ASSERT_TRUE(copy);
        cachedCopy = *copy;
        cachedIdentity = identity(cachedCopy);

        harness = std::make_unique<test::PlayerHarness>(state.path());
        harness->decoderOverride = &decoder;
    }
    void TearDown() override { harness.reset(); }

    QString currentID()
    {
        const auto track = harness->player().currentTrack();
        return track ? track->id : QString();
    }

    test::TempDir dir;
    test::TempDir state;
    std::unique_ptr<test::GocryptfsMount> mount;
    Track ogg;
    QString cachedCopy;
    std::pair<ino_t, qint64> cachedIdentity;
    CountingDecoder decoder;
    std::unique_ptr<test::PlayerHarness> harness;
};

// Playing the track while its disk is stopped: the player shows that it prepares the track
// and the window goes on; once the disk answers, the cached copy plays.
TEST_F(PlayerStalledDiskTest, StartingATrackOnAStoppedDiskNeverHoldsTheWindow)
{
    PlayerModel& player = harness->start();
    {
        test::StoppedDiskWatchdog stopped(*mount);
        ASSERT_TRUE(stopped.stopped());
        ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(ogg.id));
        test::MainThreadHeartbeat heartbeat;
        player.play({ogg}, 0);
        EXPECT_TRUE(player.isPreparing());
        QTest::qWait(1000);
        EXPECT_TRUE(player.isPreparing()) << "the copy can't be found while the disk doesn't answer";
        EXPECT_LT(heartbeat.longestGapMs(), 10000);
    }
    ASSERT_TRUE(test::waitFor([&] { return player.state() == PlaybackState::Playing; }, 60'000));
    EXPECT_FALSE(player.isPreparing());
    EXPECT_FALSE(player.problem().has_value());
    EXPECT_NEAR(player.duration(), 2.0, 0.05);
    EXPECT_EQ(identity(cachedCopy), cachedIdentity) << "the cached copy played, not a new decode";
}

// Crossfading into the track while its disk is stopped: the look-ahead found its copy earlier,
// and nothing at the crossfade asks the disk again.
TEST_F(PlayerStalledDiskTest, CrossfadingIntoATrackOnAStoppedDiskNeverHoldsTheWindow)
{
    PlayerModel& player = harness->start();
    player.setCrossfadeSeconds(1);
    player.play({makeTrack(test::media().a, "Alpha"), ogg}, 0);
    ASSERT_TRUE(harness->settle());
    ASSERT_EQ(player.state(), PlaybackState::Playing);
    player.tick(); // within 30 s of the end: the look-ahead looks for the ogg's copy
    ASSERT_TRUE(test::waitFor([&] { return decoder.lookUpsAnswered == 1; }, 60'000));

    test::StoppedDiskWatchdog stopped(*mount);
    ASSERT_TRUE(stopped.stopped());
    ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(ogg.id));
    test::MainThreadHeartbeat heartbeat;
    for (int step = 0; step < 200 && currentID() != ogg.id; ++step) {
        harness->render(0.05);
        player.tick();
    }
    EXPECT_EQ(currentID(), ogg.id) << "crossfaded into the cached copy";
    EXPECT_TRUE(harness->settle());
    EXPECT_EQ(player.state(), PlaybackState::Playing);
    EXPECT_NEAR(player.duration(), 2.0, 0.05);
    EXPECT_EQ(decoder.decodes, 0);
    EXPECT_LT(heartbeat.longestGapMs(), 10000);
}

// A wav (read by the engine itself, no decode) on the stopped disk: the window goes on while
// the file is opened, and the track plays once the disk answers.
TEST_F(PlayerStalledDiskTest, OpeningANativeTrackOnAStoppedDiskNeverHoldsTheWindow)
{
    const Track wav = makeTrack(test::makeTone(mount->point() + "/native.wav", 2), "Native");
    ASSERT_FALSE(wav.id.isEmpty());
    PlayerModel& player = harness->start();
    {
        test::StoppedDiskWatchdog stopped(*mount);
        ASSERT_TRUE(stopped.stopped());
        ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(wav.id));
        test::MainThreadHeartbeat heartbeat;
        player.play({wav}, 0);
        EXPECT_TRUE(player.isPreparing());
        QTest::qWait(1000);
        EXPECT_NE(player.state(), PlaybackState::Playing) << "the file can't be opened while the disk doesn't answer";
        EXPECT_TRUE(player.isOpeningFile());
        EXPECT_LT(heartbeat.longestGapMs(), 10000);
    }
    ASSERT_TRUE(test::waitFor([&] { return player.state() == PlaybackState::Playing; }, 60'000));
    EXPECT_FALSE(player.isPreparing());
    EXPECT_FALSE(player.problem().has_value());
    EXPECT_NEAR(player.duration(), 2.0, 0.05);
}

// Skipping, with a crossfade, from one wav on the disk to the next after the disk stopped
// answering: the first plays on while the second is opened, and once the disk answers the
// second fades in and the first is let go of, all without holding the window.
TEST_F(PlayerStalledDiskTest, CrossfadingOnASkipToANativeTrackOnAStoppedDiskNeverHoldsTheWindow)
{
    const Track first = makeTrack(test::makeTone(mount->point() + "/first.wav", 3), "First");
    const Track second = makeTrack(test::makeTone(mount->point() + "/second.wav", 2), "Second");
    ASSERT_FALSE(first.id.isEmpty());
    ASSERT_FALSE(second.id.isEmpty());
    PlayerModel& player = harness->start();
    player.setCrossfadeSeconds(1);
    player.play({first, second}, 0);
    ASSERT_TRUE(harness->settle());
    ASSERT_EQ(player.state(), PlaybackState::Playing);

    test::MainThreadHeartbeat heartbeat;
    {
        test::StoppedDiskWatchdog stopped(*mount);
        ASSERT_TRUE(stopped.stopped());
        ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(second.id));
        heartbeat.reset();
        player.next();
        EXPECT_EQ(currentID(), second.id);
        QTest::qWait(1000);
        EXPECT_TRUE(player.isOpeningFile()) << "the file can't be opened while the disk doesn't answer";
        EXPECT_EQ(player.state(), PlaybackState::Playing) << "the first track plays on";
        EXPECT_LT(heartbeat.longestGapMs(), 10000);
    }
    ASSERT_TRUE(harness->settle());
    EXPECT_TRUE(player.engine().isFading());
    EXPECT_NEAR(player.duration(), 2.0, 0.05);
    ASSERT_TRUE(test::waitFor([&] { return !player.engine().isFading(); }, 60'000));
    EXPECT_EQ(player.state(), PlaybackState::Playing);
    EXPECT_FALSE(player.problem().has_value());
    EXPECT_LT(heartbeat.longestGapMs(), 10000);
}

} // namespace
} // namespace varnel
