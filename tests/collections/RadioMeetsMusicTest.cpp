#include "collections/RadioPlayer.h"

#include "PlayerFixture.h"
#include "platform/media/TestStreamPlayer.h"
#include "support/TestTools.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

const RadioStation kJazz{"http://a.example/jazz.mp3", "Jazz", "http://a.example/jazz.mp3", false};

// The radio beside the real music player on the null output, wired as the application wires
// them: the hub's radio source, and the radio the player stops when a track starts.
class RadioMeetsMusicTest : public test::PlayerTest {
protected:
    void SetUp() override
    {
        test::PlayerTest::SetUp();
        PlayerModel& music = start();
        RadioPlayer::Services services;
        services.makePlayer = [] { return std::make_unique<media::TestStreamPlayer>(); };
        services.defaults = &harness->defaults;
        services.appSupportFolder = dir.file(QStringLiteral("support"));
        services.music = &music;
        services.hub = [this] { return harness->hub.get(); };
        radio = std::make_unique<RadioPlayer>(std::move(services));
        harness->hub->setRadioSource(radio.get());
        RadioPlayer* stream = radio.get();
        music.setRadio([stream] { return stream->isPlaying(); }, [stream] { stream->stop(); },
                       [this, stream](double level) {
                           levels.append(level);
                           stream->setOutputLevel(level);
                       });
    }
    void TearDown() override
    {
        harness->player().setRadio({}, {}, {});
        harness->hub->setRadioSource(&harness->radio);
        radio.reset();
        test::PlayerTest::TearDown();
    }

    std::unique_ptr<RadioPlayer> radio;
    QList<double> levels; // what the sleep timer set the radio's output level to
};

TEST_F(RadioMeetsMusicTest, AStationPausesPlayingMusicAndATrackStopsTheRadio)
{
    PlayerModel& music = harness->player();
    music.play({A, B}, 0);
    ASSERT_TRUE(harness->settle());
    ASSERT_EQ(music.state(), PlaybackState::Playing);
    harness->render(0.5);

    radio->play(kJazz);
    EXPECT_EQ(music.state(), PlaybackState::Paused);
    EXPECT_EQ(harness->hub->core().source(), NowPlayingHubCore::Source::Radio);
    EXPECT_TRUE(radio->isPlaying());

    music.play({B}, 0);
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(music.state(), PlaybackState::Playing);
    EXPECT_FALSE(radio->isPlaying());
    EXPECT_FALSE(radio->hasStream());
    EXPECT_EQ(radio->station(), kJazz);
    EXPECT_EQ(radio->status(), "Connecting…");
    EXPECT_EQ(harness->hub->core().source(), NowPlayingHubCore::Source::Local);
}

TEST_F(RadioMeetsMusicTest, AStationLeavesPausedMusicAloneAndResumingClaimsTheHubBack)
{
    PlayerModel& music = harness->player();
    radio->play(kJazz);
    radio->togglePlayPause(); // paused
    music.play({A}, 0);       // the radio is not playing: it keeps its stream
    ASSERT_TRUE(harness->settle());
    ASSERT_EQ(music.state(), PlaybackState::Playing);
    EXPECT_TRUE(radio->hasStream());

    radio->togglePlayPause(); // resumed while the music holds the hub
    EXPECT_EQ(music.state(), PlaybackState::Paused);
    EXPECT_EQ(harness->hub->core().source(), NowPlayingHubCore::Source::Radio);

    radio->togglePlayPause();
    music.togglePlayPause();
    ASSERT_EQ(music.state(), PlaybackState::Playing);
    music.togglePlayPause();
    radio->play(kJazz); // music paused: left paused
    EXPECT_EQ(music.state(), PlaybackState::Paused);
}

TEST_F(RadioMeetsMusicTest, TheSleepTimerFadesAndPausesTheRadioWhenItHoldsTheHub)
{
    PlayerModel& music = harness->player();
    radio->setVolume(0.8);
    radio->play(kJazz);
    levels.clear();
    music.startSleepTimer(1); // a test minute is short
    ASSERT_TRUE(test::waitFor([&] { return !radio->isPlaying(); }));
    EXPECT_EQ(radio->status(), "Paused");
    ASSERT_GE(levels.size(), 3);
    EXPECT_LT(levels.at(levels.size() - 2), 0.1); // faded out before the pause
    EXPECT_EQ(levels.last(), 1.0);                // and back for the next start
    EXPECT_EQ(radio->volume(), 0.8);             // the stored volume never moved
    EXPECT_FALSE(music.sleepTimerEnd());
    EXPECT_EQ(music.state(), PlaybackState::Stopped);
}

} // namespace
} // namespace varnel
