// The music player as the application runs it: the engine on a null output (driven by the
// wall clock, or stepped by the test where timing matters), the ticker, crossfades, the
// decode of an ogg file into a cached copy, MPRIS on the session bus, and a restart over the
// same saved state.
#include "MprisClient.h"
#include "PlayerFixture.h"
#include "mediatools/FFmpegDecoder.h"
#include "platform/MprisService.h"
#include "playback/DecodeCacheDecoder.h"

#include <QDBusObjectPath>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace varnel {
namespace {

using test::makeTrack;

class PlayerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        mp3 = makeTrack(test::makeTone(files.file("one.mp3"), 3), "One");
        flac = makeTrack(test::makeTone(files.file("two.flac"), 3), "Two");
        ogg = makeTrack(test::makeTone(files.file("three.ogg"), 3, "-c:a libvorbis"), "Three");
        ASSERT_FALSE(mp3.id.isEmpty() || flac.id.isEmpty() || ogg.id.isEmpty());
        harness = std::make_unique<test::PlayerHarness>(state.path(), std::vector<Track>{mp3, flac, ogg});
        harness->outputMode = audio::NullOutput::Mode::Clock;
        harness->timing = PlayerModel::Timing{100, 20, 200};
        harness->decoderOverride = &decodeCache();
        mpris = MprisService::createOnSessionBus();
        if (mpris) {
            harness->nowPlayingOverride = mpris.get();
            client = std::make_unique<test::MprisClient>(mpris->serviceName());
        }
    }
    void TearDown() override
    {
        harness.reset();
        client.reset();
        mpris.reset();
    }
    TrackDecoder& decodeCache();
    QString currentID() { return harness->player().currentTrack() ? harness->player().currentTrack()->id : QString(); }
    bool waitFor(const std::function<bool()>& done, int ms = 10'000) { return QTest::qWaitFor(done, ms); }
    // Plays on (manual output) 50 ms of audio at a time, ticking the player after each step as
    // its timer would, until `done` or 100 s of audio. A crossfade's gains follow a timer of
    // their own: no audio plays until it has finished.
    bool playUntil(const std::function<bool()>& done)
    {
        AudioPlayerEngine& engine = harness->player().engine();
        for (int step = 0; step < 2000 && !done(); ++step) {
            harness->render(0.05);
            harness->player().tick();
            if (engine.isFading() && !waitFor([&] { return !engine.isFading(); }, 60'000))
                return false;
        }
        return done();
    }

    test::TempDir files;
    test::TempDir state;
    Track mp3, flac, ogg;
    std::unique_ptr<test::PlayerHarness> harness;
    std::unique_ptr<MprisService> mpris;
    std::unique_ptr<test::MprisClient> client;
};

TEST_F(PlayerEndToEnd, QueueOfMp3FlacAndOggPlaysThroughWithCrossfades)
{
    // The audio clock moves, and the player ticks, only as the test plays on; so the ogg's
    // decode (a real ffmpeg run) is waited for before the flac reaches its crossfade window,
    // however busy the machine.
    harness->outputMode = audio::NullOutput::Mode::Manual;
    harness->timing = PlayerModel::Timing{3'600'000, 20, 200};
    PlayerModel& player = harness->start();
    player.setCrossfadeSeconds(1);
    player.play({mp3, flac, ogg}, 0);
    ASSERT_TRUE(harness->settle());
    ASSERT_EQ(player.state(), PlaybackState::Playing);
    if (client) {
        EXPECT_EQ(client->metadata().value("xesam:title").toString(), "One");
        EXPECT_EQ(client->playerProperty("PlaybackStatus").toString(), "Playing");
    }

    ASSERT_TRUE(playUntil([&] { return currentID() == flac.id; })) << "crossfaded into the flac";
    ASSERT_TRUE(harness->settle());
    player.tick(); // the look-ahead asks for the ogg's copy
    ASSERT_TRUE(waitFor([&] { return FFmpegDecoder::cachedCopy(ogg.id).has_value(); }, 120'000))
        << "the look-ahead decodes the ogg while the flac plays";
    ASSERT_TRUE(playUntil([&] { return currentID() == ogg.id; })) << "crossfaded into the ogg's decoded copy";
    ASSERT_TRUE(playUntil([&] { return player.state() == PlaybackState::Stopped; }));
    EXPECT_EQ(harness->playsRecorded, QStringList({mp3.id, flac.id, ogg.id}));
    ASSERT_EQ(harness->history.history().entries.size(), 1u) << "crossfaded-in tracks are not recorded as starts";
    if (client) {
        EXPECT_EQ(client->playerProperty("PlaybackStatus").toString(), "Stopped");
    }
}

TEST_F(PlayerEndToEnd, RemoteCapabilitiesFollowTheQueueAndStopStops)
{
    if (!client)
        GTEST_SKIP() << "no session bus (run under scripts/test-env)";
    struct Capability {
        const char* name;
        bool value;
    };
    const auto expectCapabilities = [&](std::initializer_list<Capability> table, const char* when) {
        for (const Capability& capability : table)
            EXPECT_EQ(client->playerProperty(QString::fromLatin1(capability.name)).toBool(), capability.value)
                << capability.name << " " << when;
    };
    PlayerModel& player = harness->start();
    expectCapabilities({{"CanPlay", false}, {"CanPause", false}, {"CanSeek", false}, {"CanGoNext", false},
                           {"CanGoPrevious", false}, {"CanControl", true}},
        "with nothing loaded");

    player.play({mp3, flac}, 0);
    ASSERT_TRUE(harness->settle());
    expectCapabilities({{"CanPlay", true}, {"CanPause", true}, {"CanSeek", true}, {"CanGoNext", true}, {"CanGoPrevious", false}},
        "on the first of two");
    client->call(test::MprisClient::kPlayer, "Next");
    ASSERT_TRUE(waitFor([&] { return currentID() == flac.id; }));
    expectCapabilities({{"CanGoNext", false}, {"CanGoPrevious", true}}, "on the last of two");
    player.cycleRepeatMode(); // all: the queue wraps both ways
    expectCapabilities({{"CanGoNext", true}, {"CanGoPrevious", true}}, "with repeat all");

    client->call(test::MprisClient::kPlayer, "Stop");
    ASSERT_TRUE(waitFor([&] { return player.state() == PlaybackState::Stopped; }));
    EXPECT_EQ(client->playerProperty("PlaybackStatus").toString(), "Stopped");
    EXPECT_EQ(client->playerProperty("Position").toLongLong(), 0);
    EXPECT_EQ(currentID(), flac.id) << "the queue stays";
    expectCapabilities({{"CanPlay", true}}, "after Stop");
    client->call(test::MprisClient::kPlayer, "Play");
    ASSERT_TRUE(waitFor([&] { return player.state() == PlaybackState::Playing; }));
    EXPECT_EQ(currentID(), flac.id);
}

TEST_F(PlayerEndToEnd, RemoteSkipsRepeatModesAndResumeAcrossARestart)
{
    if (!client)
        GTEST_SKIP() << "no session bus (run under scripts/test-env)";
    PlayerModel& player = harness->start();
    player.cycleRepeatMode(); // all
    player.play({mp3, flac}, 1);
    ASSERT_TRUE(harness->settle());
    client->call(test::MprisClient::kPlayer, "Next");
    ASSERT_TRUE(waitFor([&] { return currentID() == mp3.id; })) << "repeat all wraps to the first";
    client->call(test::MprisClient::kPlayer, "Previous");
    ASSERT_TRUE(waitFor([&] { return currentID() == flac.id; }));

    player.cycleRepeatMode(); // one
    ASSERT_TRUE(waitFor([&] { return harness->playsRecorded.size() == 1; }));
    EXPECT_EQ(currentID(), flac.id) << "repeat one plays the track again";
    EXPECT_EQ(player.state(), PlaybackState::Playing);

    const QDBusObjectPath track(mpris->trackObjectPath());
    client->call(test::MprisClient::kPlayer, "SetPosition", {QVariant::fromValue(track), QVariant::fromValue<qlonglong>(1'500'000)});
    client->call(test::MprisClient::kPlayer, "Pause");
    ASSERT_TRUE(waitFor([&] { return player.state() == PlaybackState::Paused; }));
    const double pausedAt = player.position();
    EXPECT_NEAR(pausedAt, 1.5, 0.3);

    // A restart: a new player over the same saved state resumes where the last one paused.
    harness->destroyPlayer();
    harness->nowPlayingOverride = nullptr;
    client.reset();
    mpris.reset();
    PlayerModel& restarted = harness->start();
    ASSERT_EQ(currentID(), flac.id);
    restarted.togglePlayPause();
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(restarted.state(), PlaybackState::Playing);
    // It resumes at the paused place; the clock may already have run on a busy machine.
    const double resumedAt = restarted.engine().currentTime();
    EXPECT_GE(resumedAt, pausedAt - 0.05);
    EXPECT_LT(resumedAt, pausedAt + 1.0);
}

TEST_F(PlayerEndToEnd, AnOggThatFfmpegCannotReadShowsTheDecodersMessage)
{
    const Track broken = makeTrack(files.write("broken.ogg", QByteArray(4096, 'x')), "Broken");
    PlayerModel& player = harness->start();
    player.play({broken}, 0);
    EXPECT_TRUE(player.isPreparing());
    ASSERT_TRUE(waitFor([&] { return !player.isPreparing(); }));
    ASSERT_TRUE(player.problem().has_value());
    EXPECT_TRUE(player.problem()->startsWith("“Broken”: Couldn't decode: ")) << player.problem()->toStdString();
    EXPECT_EQ(player.state(), PlaybackState::Stopped);
}

TEST_F(PlayerEndToEnd, SleepTimerFadesOutAndPauses)
{
    PlayerModel& player = harness->start();
    player.setVolume(0.5);
    player.play({mp3}, 0);
    ASSERT_TRUE(harness->settle());
    player.startSleepTimer(1); // 200 ms here, then 20 steps of 20 ms
    ASSERT_TRUE(waitFor([&] { return player.state() == PlaybackState::Paused; }, 3000));
    EXPECT_FALSE(player.sleepTimerEnd().has_value());
    EXPECT_FLOAT_EQ(player.engine().volume(), 0.5f);
    EXPECT_LT(player.position(), 2.5);
}

TrackDecoder& PlayerEndToEnd::decodeCache()
{
    static DecodeCacheDecoder* decoder = new DecodeCacheDecoder();
    return *decoder;
}

} // namespace
} // namespace varnel
