/*
 * Checks what the player writes to the defaults, the bookmarks and the play history, and what a
 * later player reads back. Calling start() again on the same harness acts as a restart: the old
 * player ends, and a new one is built over the same stores. References to the earlier player are
 * dead from then on, so values needed later are copied first. Other tests write the saved keys by
 * hand before start(), to begin from a state that is awkward to reach by playing.
 */
#include "PlayerFixture.h"
#include "library/SecureModeState.h"
#include "playback/PlaybackDefaultsKeys.h"
#include "playback/PrivatePlayHistory.h"
#include "support/TestTools.h"

#include <QJsonValue>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace varnel {
namespace {

using test::makeTrack;
using test::media;
using PlayerSavedState = test::PlayerTest;
namespace keys = defaults_keys;

TEST_F(PlayerSavedState, QueueAndPositionSurviveARestartWithoutPlaying)
{
    PlayerModel& player = start();
    player.play({A, B, C}, 1);
    harness->render(1.5);
    player.tick();
    player.togglePlayPause(); // pausing saves
    // Copied because the restart below destroys `player`.
    const double pausedAt = player.position();
    ASSERT_GT(pausedAt, 1.4);
    EXPECT_EQ(harness->defaults.string(keys::kLastMediaKind), "music");

    PlayerModel& restarted = harness->start();
    EXPECT_EQ(restarted.state(), PlaybackState::Stopped);
    ASSERT_EQ(restarted.queue().count(), 3);
    EXPECT_EQ(restarted.queue().currentIndex, std::optional<qint64>(1));
    EXPECT_NEAR(restarted.position(), pausedAt, 1e-6);
    EXPECT_NEAR(restarted.duration(), 3.0, 0.01);
    EXPECT_EQ(restarted.pendingResumePosition(), std::optional<double>(restarted.position()));
    EXPECT_FALSE(restarted.engine().hasFile()) << "a restored queue is inert";
    EXPECT_EQ(harness->centre.info()->title, "Bravo");

    restarted.togglePlayPause();
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(restarted.state(), PlaybackState::Playing);
    // The first Play starts at the pending position and uses it up, which is why none is left
    // afterwards.
    EXPECT_NEAR(restarted.engine().currentTime(), pausedAt, 0.01);
    EXPECT_FALSE(restarted.pendingResumePosition().has_value());
}

TEST_F(PlayerSavedState, QuittingBeforePlayingKeepsTheRestoredPosition)
{
    harness->defaults.setStringList(keys::kLastQueueIDs, {A.id, B.id});
    harness->defaults.setString(keys::kLastTrackID, B.id);
    harness->defaults.setDouble(keys::kLastPosition, 2.5);
    harness->defaults.setDouble(keys::kLastDuration, 3);
    // Nothing has played yet, so the engine has no useful time. What gets saved must be the
    // restored 2.5 s and not 0.
    start().rememberResumePosition(); // what quitting runs
    PlayerModel& again = harness->start();
    EXPECT_EQ(again.position(), 2.5);
    EXPECT_EQ(again.pendingResumePosition(), std::optional<double>(2.5));
}

TEST_F(PlayerSavedState, RestoredPositionIsDroppedOnceAnotherStartTakesOver)
{
    harness->defaults.setStringList(keys::kLastQueueIDs, {A.id, B.id});
    harness->defaults.setString(keys::kLastTrackID, A.id);
    harness->defaults.setDouble(keys::kLastPosition, 2.5);
    harness->defaults.setDouble(keys::kLastDuration, 3);
    PlayerModel& player = start();
    ASSERT_EQ(player.pendingResumePosition(), std::optional<double>(2.5));
    player.next(); // B starts from its beginning
    EXPECT_FALSE(player.pendingResumePosition().has_value());
    // B is the last item and repeat is off, so the player stops at its end with B still current.
    ASSERT_TRUE(harness->renderUntil([&] { return player.state() == PlaybackState::Stopped; }));
    player.togglePlayPause(); // B again: A's restored position is not B's
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(currentID(), B.id);
    // Had A's 2.5 s survived, B would start there. A clock under 0.5 s shows a start from the
    // beginning.
    EXPECT_LT(player.engine().currentTime(), 0.5);
}

TEST_F(PlayerSavedState, MovingARestoredTrackBeforePlayingStartsItThere)
{
    harness->defaults.setStringList(keys::kLastQueueIDs, {A.id, B.id});
    harness->defaults.setString(keys::kLastTrackID, B.id);
    harness->defaults.setDouble(keys::kLastPosition, 2.5);
    harness->defaults.setDouble(keys::kLastDuration, 3);
    // The 0.0 round matters on its own: a seek to the very start must replace the pending 2.5 s
    // and not be taken for having no position.
    for (const double target : {1.5, 0.0}) {
        PlayerModel& player = harness->start();
        ASSERT_EQ(player.pendingResumePosition(), std::optional<double>(2.5));
        player.seek(target);
        player.togglePlayPause();
        ASSERT_TRUE(harness->settle());
        EXPECT_EQ(currentID(), B.id);
        EXPECT_NEAR(player.engine().currentTime(), target, 0.01) << target;
        player.stop();
        // Puts the saved position back, because the next round's start() expects to restore 2.5 s
        // again.
        harness->defaults.setDouble(keys::kLastPosition, 2.5);
    }
}

// Two of the five saved ids are not in the library, which leaves three. The saved current track is
// one of the two, so the index falls back to 0.
TEST_F(PlayerSavedState, RestoreDropsTracksThatLeftTheLibrary)
{
    harness->defaults.setStringList(keys::kLastQueueIDs, {A.id, "/gone/1.mp3", B.id, "/gone/2.mp3", C.id});
    harness->defaults.setString(keys::kLastTrackID, "/gone/2.mp3");
    harness->defaults.setDouble(keys::kLastPosition, 250);
    harness->defaults.setDouble(keys::kLastDuration, 0);
    PlayerModel& player = start();
    ASSERT_EQ(player.queue().count(), 3);
    EXPECT_EQ(player.queue().currentIndex, std::optional<qint64>(0));
    // The saved duration is 0, so the limit is max(0, 1) and the saved 250 s become 1.
    EXPECT_EQ(player.position(), 1) << "clamped to at most max(duration, 1)";
    EXPECT_FALSE(player.pendingResumePosition().has_value());

    // With a duration of 100 the 0.8 s are not clamped, and they are still not offered as a
    // pending position.
    harness->defaults.setDouble(keys::kLastPosition, 0.8);
    harness->defaults.setDouble(keys::kLastDuration, 100);
    EXPECT_FALSE(harness->start().pendingResumePosition().has_value());
}

TEST_F(PlayerSavedState, SecureModeLeavesTheSavedKeysButClearQueueStillRemovesThem)
{
    PlayerModel& player = start();
    player.play({A, B}, 0);
    ASSERT_TRUE(harness->settle());
    player.togglePlayPause();
    // Taken after the pause, which saves, so that the later comparison is with a complete state.
    const QStringList savedQueue = harness->defaults.stringList(keys::kLastQueueIDs);
    const QString savedTrack = harness->defaults.string(keys::kLastTrackID);

    SecureModeState::shared().setActive(true);
    player.play({C}, 0);
    ASSERT_TRUE(harness->settle());
    player.next();
    player.togglePlayPause();
    EXPECT_EQ(harness->defaults.stringList(keys::kLastQueueIDs), savedQueue);
    EXPECT_EQ(harness->defaults.string(keys::kLastTrackID), savedTrack);
    // The one entry is A, played before Secure Mode was switched on.
    EXPECT_TRUE(harness->history.history().entries.size() == 1) << "Secure Mode's plays go to its own history";
    EXPECT_EQ(PrivatePlayHistory::shared().history().entries.front().trackID, C.id);

    harness->defaults.setString(keys::kLastMediaKind, "music");
    // Secure Mode is still active here. Clearing the queue must remove the keys even though
    // playing does not touch them.
    player.clearQueue();
    for (const char* name : {keys::kLastQueueIDs, keys::kLastTrackID, keys::kLastPosition, keys::kLastDuration, keys::kLastMediaKind})
        EXPECT_FALSE(harness->defaults.contains(name)) << name;
    EXPECT_TRUE(player.queue().isEmpty());
    EXPECT_FALSE(harness->centre.info().has_value());
    // This history is shared by the process and does not belong to the harness, so it is emptied
    // by hand for later tests.
    PrivatePlayHistory::shared().replace({});
}

TEST_F(PlayerSavedState, ClearQueueKeepsAVideoAsTheLastMediaKind)
{
    PlayerModel& player = start();
    player.play({A}, 0);
    // Written after play(), which records music as the last kind and would otherwise overwrite it.
    // clearQueue() removes the kind only when it is music.
    harness->defaults.setString(keys::kLastMediaKind, "video");
    player.clearQueue();
    EXPECT_EQ(harness->defaults.string(keys::kLastMediaKind), "video");
}

TEST_F(PlayerSavedState, ResumePositionIsStoredOnPauseAndClearedWhenTheTrackEnds)
{
    // Long enough for a resume position to be kept; the short generated files are not.
    const QString longFile = test::makeSilence(dir.file("long.flac"), 700);
    const Track longTrack = makeTrack(longFile, "Long");
    PlayerModel& player = start();
    player.play({longTrack, A}, 0);
    ASSERT_TRUE(harness->settle());
    player.seek(650);
    player.togglePlayPause();
    // Stored exactly as paused. Starting a few seconds early is applied when a track is started,
    // not when its position is saved.
    EXPECT_EQ(harness->bookmarks.resumePosition(longTrack.id), std::optional<double>(650));
    player.togglePlayPause();
    // Leaves half a second to render, so the end is reached by playing and not by the seek itself.
    player.seek(699.5);
    ASSERT_TRUE(harness->renderUntil([&] { return currentID() == A.id; }));
    EXPECT_FALSE(harness->bookmarks.resumePosition(longTrack.id).has_value());
}

// A stored value and the volume expected from it. An undefined value means that the key is not
// written at all.
struct VolumeCase {
    const char* name;
    QJsonValue stored;
    double expected;
};

class PlayerVolumeRead : public ::testing::TestWithParam<VolumeCase> {};

// Numbers outside 0 to 1 are moved to the nearer end, so 1.7 gives 1 and -1 gives 0. Text or an
// absent key gives 0.8. The engine must receive the same value as the setting.
TEST_P(PlayerVolumeRead, ReadsClampedOrTheDefault)
{
    test::TempDir dir;
    test::PlayerHarness harness(dir.path());
    if (!GetParam().stored.isUndefined())
        harness.defaults.setJson(keys::kVolume, GetParam().stored);
    PlayerModel& player = harness.start();
    EXPECT_EQ(player.volumeSetting(), GetParam().expected);
    EXPECT_FLOAT_EQ(player.engine().volume(), static_cast<float>(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, PlayerVolumeRead,
                         ::testing::Values(VolumeCase{"tooLoud", 1.7, 1.0}, VolumeCase{"notANumber", QString("loud"), 0.8},
                                           VolumeCase{"absent", QJsonValue(QJsonValue::Undefined), 0.8},
                                           VolumeCase{"negative", -1.0, 0.0}, VolumeCase{"inRange", 0.25, 0.25}),
                         [](const ::testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerSavedState, SettingsAreClampedAppliedAndStored)
{
    PlayerModel& player = start();
    player.setVolume(-0.2);
    EXPECT_EQ(player.engine().volume(), 0.0f);
    // Stored after the quiet time, not at once.
    EXPECT_FALSE(harness->defaults.contains(keys::kVolume));
    ASSERT_TRUE(test::waitFor([&] { return harness->defaults.contains(keys::kVolume); }));
    // The fallback of -1 tells a stored 0 from a missing or unreadable key.
    EXPECT_EQ(harness->defaults.doubleValue(keys::kVolume, -1), 0);
    player.setVolume(std::numeric_limits<double>::infinity());
    EXPECT_EQ(player.volumeSetting(), 1.0);

    player.setCrossfadeSeconds(15);
    // Read back at once: the crossfade is stored without the quiet time that the volume waits for.
    // The limit turns 15 into 12, and NaN below becomes 0.
    EXPECT_EQ(harness->defaults.doubleValue(keys::kCrossfadeSeconds), 12);
    player.setCrossfadeSeconds(std::nan(""));
    EXPECT_EQ(harness->defaults.doubleValue(keys::kCrossfadeSeconds, -1), 0);

    EffectsSettings effects;
    effects.eqEnabled = true;
    // One gain more than the ten bands. The whole list is replaced by ten zeros; cutting it to
    // length would have left ten times 3.0.
    effects.eqGains = std::vector<double>(11, 3.0);
    effects.speed = 1.5;
    player.setEffects(effects);
    EXPECT_EQ(player.effects().eqGains, std::vector<double>(10, 0.0));
    ASSERT_FALSE(harness->videoEqualizer.empty());
    EXPECT_EQ(harness->videoEqualizer.back().first, std::vector<double>(10, 0.0));
    EXPECT_TRUE(harness->videoEqualizer.back().second);

    // Copied before the restart, which ends the player that holds the effects.
    const EffectsSettings stored = player.effects().sanitized();
    PlayerModel& restarted = harness->start(); // ends `player`
    EXPECT_EQ(restarted.effects(), stored);
    EXPECT_EQ(restarted.effects().speed, 1.5);
    EXPECT_EQ(restarted.volumeSetting(), 1.0);
    EXPECT_EQ(restarted.crossfadeSeconds(), 0);
}

// 3725.4 s are 1 h, 2 min and 5.4 s, so the name reads 1:02:05. The fraction is dropped from the
// name but kept in the position.
TEST_F(PlayerSavedState, BookmarkNamesTheMarkerByThePosition)
{
    harness->defaults.setStringList(keys::kLastQueueIDs, {A.id});
    harness->defaults.setDouble(keys::kLastPosition, 3725.4);
    // The saved length keeps the position from being clamped. The real file lasts 3 s, but it is
    // not opened while the queue is only restored.
    harness->defaults.setDouble(keys::kLastDuration, 4000);
    PlayerModel& player = start();
    player.bookmarkCurrentPosition();
    const std::vector<TrackBookmark> markers = harness->bookmarks.ledger().markers(A.id);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].name, "At 1:02:05");
    EXPECT_DOUBLE_EQ(markers[0].positionSeconds, 3725.4);
}

TEST_F(PlayerSavedState, AStreamOfChangesIsAppliedAtOnceAndStoredOnceItSettlesOrAtQuit)
{
    PlayerModel& player = start();
    QStringList writes;
    QObject::connect(&harness->defaults, &UserDefaults::valueChanged, [&](const QString& key) { writes << key; });
    EffectsSettings effects = player.effects();
    for (int step = 0; step < 100; ++step) {
        // Runs from -12 up to 11.76 in steps of 0.24, so each pass is a real change.
        effects.eqGains[3] = -12 + step * 0.24;
        player.setEffects(effects);
        player.setVolume(step / 100.0);
    }
    EXPECT_EQ(player.engine().volume(), 0.99f);
    // The engine already has the last volume, 0.99, while 200 setter calls have not yet written a
    // single key.
    EXPECT_TRUE(writes.isEmpty());
    ASSERT_TRUE(test::waitFor([&] { return writes.size() >= 2; }));
    // The hundred volume changes end in one write, and so do the hundred changes to the effects.
    EXPECT_EQ(writes.count(keys::kVolume), 1);
    EXPECT_EQ(writes.count(keys::kEffectsSettings), 1);

    // A change the quiet time has not passed for yet is written when the player goes.
    effects.eqGains[3] = 6;
    player.setEffects(effects);
    // Called right after the change, so the write comes from the player's end and not from the
    // quiet time running out.
    harness->destroyPlayer();
    const auto stored = EffectsSettings::fromJson(harness->defaults.data(keys::kEffectsSettings));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->eqGains[3], 6);
}

} // namespace
} // namespace varnel
