/*
 * Drives the music player through the test harness, first for the sleep timer and then for remote
 * commands and the now-playing information. A test starts the player, plays a short queue and
 * waits for settle() before it acts, because its checks need a loaded track. Results are read from
 * the player, its engine, the hub and the now-playing centre. The sleep-timer checks wait on real
 * time, while the remote commands are followed by a run of the event loop.
 */
#include "PlayerFixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace varnel {
namespace {

using PlayerSleepTimer = test::PlayerTest;
using PlayerRemote = test::PlayerTest;

// The harness's timing makes a sleep-timer minute 100 ms and a fade step 10 ms.

TEST_F(PlayerSleepTimer, FadesOutPausesAndReturnsToTheCurrentVolume)
{
    PlayerModel& player = start();
    player.setVolume(0.6);
    player.play({A}, 0);
    ASSERT_TRUE(harness->settle());
    player.startSleepTimer(30);
    // The end is counted from the harness's clock, so it can be compared exactly: 30 minutes are
    // 30 * 100 = 3000 ms after now.
    EXPECT_EQ(player.sleepTimerEnd(), std::optional<QDateTime>(harness->now.addMSecs(30 * 100)));
    player.startSleepTimer(1); // replaces the first
    EXPECT_EQ(player.sleepTimerEnd(), std::optional<QDateTime>(harness->now.addMSecs(100)));

    ASSERT_TRUE(QTest::qWaitFor([&] { return player.engine().volume() < 0.55f; }, 3000)) << "the fade has begun";
    EXPECT_EQ(player.volumeSetting(), 0.6) << "only the mixer moves";
    // The new value differs from the 0.6 in force when the fade began, so the last check can tell
    // the current setting from one saved at the start.
    player.setVolume(0.3); // changed during the fade
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.sleepTimerEnd().has_value(); }, 3000));
    EXPECT_EQ(player.state(), PlaybackState::Paused);
    EXPECT_FLOAT_EQ(player.engine().volume(), 0.3f) << "back to the volume setting as it is now";
}

TEST_F(PlayerSleepTimer, FiringWhilePausedChangesNothingAndCancelRestoresTheMixer)
{
    PlayerModel& player = start();
    player.play({A}, 0);
    ASSERT_TRUE(harness->settle());
    player.togglePlayPause();
    player.startSleepTimer(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.sleepTimerEnd().has_value(); }, 3000));
    EXPECT_EQ(player.state(), PlaybackState::Paused);
    EXPECT_FLOAT_EQ(player.engine().volume(), static_cast<float>(player.volumeSetting()));

    player.togglePlayPause();
    player.startSleepTimer(1);
    // This test sets no volume of its own, so the fade is recognised relative to the setting:
    // below 90% of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.engine().volume() < player.volumeSetting() * 0.9; }, 3000));
    player.cancelSleepTimer();
    EXPECT_FLOAT_EQ(player.engine().volume(), static_cast<float>(player.volumeSetting()));
    EXPECT_FALSE(player.sleepTimerEnd().has_value());
    // As long as the whole one-minute timer, so a timer that outlived the cancel would have paused
    // the player by now.
    QTest::qWait(100);
    EXPECT_EQ(player.state(), PlaybackState::Playing);
}

TEST_F(PlayerRemote, CommandsActOnTheMusicPlayerWhicheverSourceIsActive)
{
    PlayerModel& player = start();
    player.play({A, B}, 0);
    ASSERT_TRUE(harness->settle());
    harness->radioPlaying = true;
    // Gives the radio the hub, so the command below has to reach the music player although it
    // isn't the active source.
    harness->hub->claim(NowPlayingHubCore::Source::Radio);

    emit harness->centre.nextRequested();
    // Lets any queued reaction to the command run before its result is checked; the later commands
    // do the same.
    QCoreApplication::processEvents();
    EXPECT_EQ(currentID(), B.id);
    ASSERT_TRUE(harness->settle());

    EXPECT_FALSE(harness->radioPlaying) << "starting music stops the radio";
    EXPECT_EQ(harness->hub->core().source(), NowPlayingHubCore::Source::Local);

    emit harness->centre.playRequested(); // already playing: nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(player.state(), PlaybackState::Playing);
    emit harness->centre.pauseRequested();
    QCoreApplication::processEvents();
    EXPECT_EQ(player.state(), PlaybackState::Paused);
    emit harness->centre.pauseRequested(); // already paused: nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(player.state(), PlaybackState::Paused);
    emit harness->centre.changePositionRequested(2.0);
    QCoreApplication::processEvents();
    // Paused playback doesn't move on, so the position can be held to this tight tolerance.
    EXPECT_NEAR(player.engine().currentTime(), 2.0, 1e-6);
    emit harness->centre.togglePlayPauseRequested();
    QCoreApplication::processEvents();
    EXPECT_EQ(player.state(), PlaybackState::Playing);
}

TEST_F(PlayerRemote, NowPlayingInformationFollowsTheState)
{
    PlayerModel& player = start();
    EffectsSettings effects;
    effects.speed = 1.25;
    player.setEffects(effects);
    player.play({A}, 0);
    ASSERT_TRUE(harness->settle());
    ASSERT_TRUE(harness->centre.info().has_value());
    // A copy of what was published, so the later checks ask the centre again.
    const NowPlayingCentre::Info info = *harness->centre.info();
    EXPECT_EQ(info.title, "Alpha");
    EXPECT_EQ(info.artist, "Alpha Artist");
    EXPECT_EQ(info.album, "Alpha Album");
    EXPECT_NEAR(info.durationSeconds, 3, 0.01);
    EXPECT_EQ(info.rate, 1.25);
    EXPECT_EQ(harness->centre.state(), NowPlayingCentre::PlaybackState::Playing);
    harness->render(0.5);
    effects.speed = 2;
    player.setEffects(effects);
    EXPECT_EQ(harness->centre.info()->rate, 2) << "a new speed is published while playing";
    EXPECT_NEAR(harness->centre.info()->elapsedSeconds, player.engine().currentTime(), 0.01);
    player.togglePlayPause();
    // Paused playback is published as rate 0 although the speed setting is still 2.
    EXPECT_EQ(harness->centre.info()->rate, 0);
    EXPECT_EQ(harness->centre.state(), NowPlayingCentre::PlaybackState::Paused);
    player.clearQueue();
    EXPECT_FALSE(harness->centre.info().has_value());
    EXPECT_EQ(harness->centre.state(), NowPlayingCentre::PlaybackState::Stopped);
}

} // namespace
} // namespace varnel
