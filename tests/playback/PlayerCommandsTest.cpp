/*
 * Drives a player through its commands and checks the queue, the playback state, the engine and
 * what the harness has recorded. A test puts any saved state in place first, then calls start()
 * for the player and issues commands. It waits on settle() before checking playback that a command
 * has set going, and moves the audio on with render or renderUntil. Positions are therefore
 * compared with the amount of audio the test has played.
 */
#include "PlayerFixture.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace varnel {
namespace {

using PlayerCommands = test::PlayerTest;

TEST_F(PlayerCommands, PlayNextWithoutAnIndexInsertsFirstAndStartsNothing)
{
    PlayerModel& player = start();
    // Index 5 lies outside the two items, so the queue is filled but no item is chosen and nothing
    // starts.
    player.play({A, B}, 5);
    EXPECT_FALSE(player.queue().currentIndex.has_value());
    player.playNext(C);
    EXPECT_EQ(player.queue().items.front().id, C.id);
    EXPECT_EQ(player.state(), PlaybackState::Stopped);

    player.playQueueItem(0);
    player.playNext(D);
    // With C current at 0, D goes directly behind it, ahead of the items that were already
    // waiting, and C stays current.
    EXPECT_EQ(player.queue().items[1].id, D.id);
    EXPECT_EQ(currentID(), C.id);
}

TEST_F(PlayerCommands, FileLeftPlayingByAQueueWithoutAnIndexGivesWayWhenItEnds)
{
    PlayerModel& player = start();
    player.play({A}, 0);
    harness->render(0.5);
    // Replaces the queue while the engine still holds A, so the file being heard and the queue no
    // longer belong together.
    player.play({B, C}, 5); // nothing chosen: A goes on
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(player.state(), PlaybackState::Playing);
    // When A ends there is no index to step from, so the move to the next track picks the first
    // item of the new queue, B.
    ASSERT_TRUE(harness->renderUntil([&] { return currentID() == B.id; })) << "the new queue's first item follows";
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(player.state(), PlaybackState::Playing);
    EXPECT_TRUE(player.engine().isPlaying());
    EXPECT_TRUE(harness->playsRecorded.isEmpty()) << "A is no longer an item of the queue";

    player.play({}, 0); // an empty queue: B goes on, then the player stops
    ASSERT_TRUE(harness->renderUntil([&] { return player.state() == PlaybackState::Stopped; }));
    // Running out of items must also release the file in the engine and report the stop to the
    // now-playing centre, not just change the player's own state.
    EXPECT_FALSE(player.engine().hasFile());
    EXPECT_EQ(harness->centre.state(), NowPlayingCentre::PlaybackState::Stopped);
}

TEST_F(PlayerCommands, AddToQueueStartsOnlyAQueueWithNothingChosen)
{
    PlayerModel& player = start();
    player.addToQueue(A);
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(player.state(), PlaybackState::Playing);
    EXPECT_EQ(currentID(), A.id);

    // A is the last item, so its end stops the player but leaves the index on it. That index is
    // what keeps the next addToQueue from starting B.
    ASSERT_TRUE(harness->renderUntil([&] { return player.state() == PlaybackState::Stopped; }));
    player.addToQueue(B);
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(player.state(), PlaybackState::Stopped) << "the index still points at the finished track";
    EXPECT_EQ(currentID(), A.id);
}

struct PreviousCase {
    const char* name;
    // Seconds of audio played before previous() is called.
    double positionSeconds;
    qint64 startIndex;
    qint64 expectedIndex;
    double expectedEngineTime;
};

class PlayerPrevious : public test::PlayerTest, public ::testing::WithParamInterface<PreviousCase> {};

TEST_P(PlayerPrevious, RestartsAfterThreeSecondsElseStepsBack)
{
    const PreviousCase& c = GetParam();
    PlayerModel& player = start();
    // The second item has to outlast the 3.1 s played in the longest row, or it would end before
    // previous() is reached.
    player.play({A, test::makeTrack(test::media().fiveSeconds, "Five")}, c.startIndex);
    harness->render(c.positionSeconds);
    // Ticks by hand after the rendered audio, before previous() has to judge how far the track has
    // played.
    player.tick();
    player.previous();
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(player.queue().currentIndex, std::optional<qint64>(c.expectedIndex));
    EXPECT_NEAR(player.engine().currentTime(), c.expectedEngineTime, 0.05);
    EXPECT_EQ(player.state(), PlaybackState::Playing);
}

// The first two rows lie on either side of the three-second limit: from item 1, 2.95 s steps back
// to item 0 and 3.1 s restarts item 1. The third is below the limit but has no item before it, so
// it restarts too.
INSTANTIATE_TEST_SUITE_P(Table, PlayerPrevious,
                         ::testing::Values(PreviousCase{"atThreeStepsBack", 2.95, 1, 0, 0},
                                           PreviousCase{"pastThreeRestarts", 3.1, 1, 1, 0},
                                           PreviousCase{"firstItemRestarts", 1.0, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<PreviousCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerCommands, RemovingTheCurrentItemWhilePausedStopsAndDropsThePendingResume)
{
    // The saved values must be in place before start(), which restores the queue A, B with B
    // current and a resume position waiting.
    harness->defaults.setStringList("varnelLastQueueIDs", {A.id, B.id});
    harness->defaults.setString("varnelLastTrackID", B.id);
    harness->defaults.setDouble("varnelLastPosition", 2);
    harness->defaults.setDouble("varnelLastDuration", 3);
    PlayerModel& player = start();
    ASSERT_TRUE(player.pendingResumePosition().has_value());
    player.removeFromQueue(1);
    // The waiting position belonged to B. If it outlived the removal, it could be applied to A,
    // which is now current.
    EXPECT_FALSE(player.pendingResumePosition().has_value());
    EXPECT_EQ(player.state(), PlaybackState::Stopped);
    EXPECT_EQ(currentID(), A.id);

    player.removeFromQueue(0);
    EXPECT_TRUE(player.queue().isEmpty());
    // Emptying the queue also removes its saved copy, so there is no old queue left to restore.
    EXPECT_FALSE(harness->defaults.contains("varnelLastQueueIDs"));
}

TEST_F(PlayerCommands, RemovingTheCurrentItemWhilePlayingStartsTheNext)
{
    PlayerModel& player = start();
    player.play({A, B, C}, 1);
    ASSERT_TRUE(harness->settle());
    player.removeFromQueue(1);
    ASSERT_TRUE(harness->settle());
    // C slides into position 1, where B was, so the index stays the same and the player has to
    // load a different file.
    EXPECT_EQ(currentID(), C.id);
    EXPECT_EQ(player.state(), PlaybackState::Playing);
    // Exactly 0, since no audio has been rendered since C was started.
    EXPECT_EQ(player.engine().currentTime(), 0);
    // A position outside the queue is ignored: A and C both remain.
    player.removeFromQueue(7);
    EXPECT_EQ(player.queue().count(), 2);
}

TEST_F(PlayerCommands, SkipWhilePlayingCrossfadesForAtMostTwoSeconds)
{
    PlayerModel& player = start();
    player.setCrossfadeSeconds(8);
    player.play({A, B}, 0);
    ASSERT_TRUE(harness->settle());
    player.next();
    EXPECT_EQ(currentID(), B.id);
    ASSERT_TRUE(harness->settle());
    EXPECT_TRUE(player.engine().isFading());
    EXPECT_TRUE(harness->playsRecorded.isEmpty()) << "a skip is not a completed play";
    // This is what checks the cap: the 8 s set above would outlast the 4000 ms wait, while a fade
    // of two seconds ends well within it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.engine().isFading(); }, 4000));

    player.next(); // at the end without repeat all: nothing changes
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(currentID(), B.id);
    EXPECT_EQ(player.state(), PlaybackState::Playing);
}

TEST_F(PlayerCommands, PausingAndResumingContinuesFromThePausedPosition)
{
    PlayerModel& player = start();
    player.play({A}, 0);
    harness->render(1.2);
    player.togglePlayPause();
    // Read from the engine instead of taken as 1.2, so the checks below do not depend on how
    // exactly the rendered audio lands on that figure.
    const double pausedAt = player.engine().currentTime();
    harness->render(0.5); // nothing plays while paused
    EXPECT_NEAR(player.engine().currentTime(), pausedAt, 1e-6);
    player.togglePlayPause();
    harness->render(0.3);
    EXPECT_NEAR(player.engine().currentTime(), pausedAt + 0.3, 0.02);
}

TEST_F(PlayerCommands, SeekClampsToTheTrack)
{
    PlayerModel& player = start();
    player.play({A}, 0);
    ASSERT_TRUE(harness->settle());
    player.seek(-4);
    EXPECT_EQ(player.position(), 0);
    player.seek(1.5);
    EXPECT_EQ(player.position(), 1.5);
    EXPECT_NEAR(player.engine().currentTime(), 1.5, 1e-6);
    // The seek itself has to publish the new time: the test neither renders nor ticks in between.
    EXPECT_NEAR(harness->centre.info()->elapsedSeconds, 1.5, 1e-9);
}

TEST_F(PlayerCommands, SeekPastTheEndFinishesTheTrackAndStartsTheNextFromItsStart)
{
    PlayerModel& player = start();
    player.play({A, B}, 0);
    ASSERT_TRUE(harness->settle());
    player.seek(10'000);
    // Handles the events already pending and returns, so the change to B must have come about by
    // then.
    QCoreApplication::processEvents();
    EXPECT_EQ(currentID(), B.id);
    ASSERT_TRUE(harness->settle());

    // Seeking past the end counts as a completed play, unlike a skip with next(), which records
    // nothing.
    EXPECT_EQ(harness->playsRecorded, QStringList{A.id});
    // The target of 10,000 s applied to A only; B must not inherit it.
    EXPECT_EQ(player.position(), 0);
    EXPECT_NEAR(player.engine().currentTime(), 0, 1e-9);
    EXPECT_EQ(player.state(), PlaybackState::Playing);
}

TEST_F(PlayerCommands, TransportSourceReadsTheCurrentItem)
{
    PlayerModel& player = start();
    // Without a current item there is no title at all, as opposed to an empty one.
    EXPECT_FALSE(player.title().has_value());
    player.play({A}, 0);
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(player.title(), std::optional<QString>("Alpha"));
    EXPECT_EQ(player.subtitle(), std::optional<QString>("Alpha Artist"));
    EXPECT_TRUE(player.isPlaying());
    harness->hub->core().setVolume(1.5);
    // The volume was set through the hub and is read back from the player, where 1.5 has been
    // limited to 1.0.
    EXPECT_EQ(player.volumeSetting(), 1.0);
}

} // namespace
} // namespace varnel
