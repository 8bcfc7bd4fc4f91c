/*
 * Drives a PlayerModel through queues, crossfades, resume positions, decodes and a missing sound
 * output. Most tests start the player from the fixture's harness, advance its clock by rendering,
 * call tick() by hand and then compare the player's state with what the harness recorded. Files
 * open asynchronously, so settle() has to come before checks on the engine, and a pending decode
 * ends only when the test calls finish(). Two parameterized suites run tables of resume positions
 * and of output failures, and the last test plays through a real PulseAudio server.
 */
#include "PlayerFixture.h"
#include "playback/PlaybackDefaultsKeys.h"
#include "support/PrivatePulseServer.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace varnel {
namespace {

using test::makeTrack;

using test::media;

using PlayerModelTest = test::PlayerTest;

// Renders two 3 s files to their ends without calling tick(), so the step from A to B comes from
// the end of the file and not from the periodic work.
TEST_F(PlayerModelTest, PlaysTheQueueToItsEndCountingEveryCompletedTrack)
{
    PlayerModel& player = start();
    harness->radioPlaying = true;
    player.play({A, B}, 0);
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(player.state(), PlaybackState::Playing);
    EXPECT_EQ(harness->radioStops, 1) << "starting music stops the radio";
    EXPECT_EQ(harness->hub->core().source(), NowPlayingHubCore::Source::Local);
    EXPECT_NEAR(player.duration(), 3.0, 0.01);

    ASSERT_TRUE(harness->renderUntil([&] { return currentID() == B.id; }));
    EXPECT_EQ(player.state(), PlaybackState::Playing);
    ASSERT_TRUE(harness->renderUntil([&] { return player.state() == PlaybackState::Stopped; }));
    EXPECT_EQ(harness->playsRecorded, QStringList({A.id, B.id}));
    EXPECT_EQ(player.queue().currentIndex, std::optional<qint64>(1)) << "the index stays on the finished track";
    EXPECT_EQ(player.position(), 0);
    ASSERT_EQ(harness->history.history().entries.size(), 2u);
    // The newest play comes first, so B is at index 0 and A at index 1.
    EXPECT_EQ(harness->history.history().entries[0].trackID, B.id);
    EXPECT_EQ(harness->centre.state(), NowPlayingCentre::PlaybackState::Stopped);
}

// The radio and the video session are built after the player and hand their hooks in later.
TEST_F(PlayerModelTest, RadioAndVideoEqualizerHandedInAfterConstructionAreUsed)
{
    PlayerModel& player = start();
    // Left on so that a player still using the hooks from construction would stop this radio and
    // raise radioStops.
    harness->radioPlaying = true;
    bool radioPlaying = true;
    int stops = 0;
    player.setRadio([&] { return radioPlaying; }, [&] {
        radioPlaying = false;
        ++stops;
    });
    std::vector<std::pair<std::vector<double>, bool>> mirrored;
    player.setVideoEqualizerMirror([&](const std::vector<double>& gains, bool enabled) { mirrored.emplace_back(gains, enabled); });
    ASSERT_EQ(mirrored.size(), 1u) << "the mirror gets the current settings at once";
    EXPECT_EQ(mirrored[0].first, player.effects().eqGains);
    EXPECT_EQ(mirrored[0].second, player.effects().eqEnabled);

    player.play({A}, 0);
    // Checked without settle(): the radio is stopped inside play(), before the file has finished
    // opening.
    EXPECT_EQ(stops, 1) << "starting music stops the radio handed in";
    EXPECT_EQ(harness->radioStops, 0) << "the hooks given at construction are replaced";

    EffectsSettings effects = player.effects();
    effects.eqEnabled = !effects.eqEnabled;
    player.setEffects(effects);
    // One call came from handing the mirror in, the second from setEffects().
    ASSERT_EQ(mirrored.size(), 2u);
    EXPECT_EQ(mirrored[1].second, effects.eqEnabled);
}

// The mode cycles from Off to All to One and back to Off, which the test walks through once.
TEST_F(PlayerModelTest, RepeatOneRestartsAndRepeatAllWraps)
{
    PlayerModel& player = start();
    player.cycleRepeatMode(); // all
    // Starts on the last item, so reaching A is possible only by wrapping around.
    player.play({A, B}, 1);
    ASSERT_TRUE(harness->renderUntil([&] { return currentID() == A.id; }));
    EXPECT_EQ(player.state(), PlaybackState::Playing);

    player.cycleRepeatMode(); // one
    EXPECT_EQ(player.queue().repeatMode, RepeatMode::One);
    // The first recorded play is B's, the second is A's first pass under repeat one. Waiting for
    // the count is needed because the current track stays A.
    ASSERT_TRUE(harness->renderUntil([&] { return harness->playsRecorded.size() == 2; }));
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(currentID(), A.id);
    EXPECT_EQ(player.state(), PlaybackState::Playing);
    // A clock near 0 shows that the file was started again, as the pass just finished ended near 3
    // s.
    EXPECT_LT(player.engine().currentTime(), 1.0);
    player.cycleRepeatMode();
    EXPECT_EQ(player.queue().repeatMode, RepeatMode::Off);
}

TEST_F(PlayerModelTest, CrossfadeStartsOnlyInsideItsWindow)
{
    PlayerModel& player = start();
    player.setCrossfadeSeconds(1);
    player.play({A, B}, 0);
    harness->render(1.8);
    player.tick();
    EXPECT_EQ(currentID(), A.id) << "1.2 s remain, more than the crossfade";
    // Now 2.1 s have played and 0.9 s remain, which is inside the 1 s window, so the next tick
    // moves on to B.
    harness->render(0.3);
    player.tick();
    EXPECT_EQ(currentID(), B.id);
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(harness->playsRecorded, QStringList{A.id}) << "a crossfaded-out track counts as played";
    // Nothing has been rendered since the switch, so the position is already B's and not the 2.1 s
    // that A had reached.
    EXPECT_EQ(player.position(), 0);
    EXPECT_TRUE(player.engine().isFading());
    EXPECT_EQ(harness->history.history().entries.size(), 1u) << "a crossfaded-in track is not recorded";
}

TEST_F(PlayerModelTest, NoCrossfadeForShortTracksOrRepeatOne)
{
    PlayerModel& player = start();
    player.setCrossfadeSeconds(1);
    const Track shortTrack = makeTrack(media().twoSeconds, "Short");
    player.play({shortTrack, B}, 0);
    // Leaves 0.5 s, well inside the 1 s window, so only the rule on track length can hold the
    // crossfade back.
    harness->render(1.5);
    player.tick();
    EXPECT_EQ(currentID(), shortTrack.id) << "2 s is not more than twice the crossfade";

    player.play({A, B}, 0);
    player.cycleRepeatMode();
    player.cycleRepeatMode(); // one
    // A is 3 s long, more than twice the crossfade, and 0.5 s remain. Repeat one is the only thing
    // left that prevents a fade.
    harness->render(2.5);
    player.tick();
    EXPECT_EQ(currentID(), A.id);
    EXPECT_FALSE(player.engine().isFading());
}

TEST_F(PlayerModelTest, TrackThatCameInByCrossfadeCanBeCrossfadedOut)
{
    PlayerModel& player = start();
    player.setCrossfadeSeconds(0.2);
    player.play({A, B, C}, 0);
    // Leaves 0.15 s of A's 3 s, inside the 0.2 s window.
    harness->render(2.85);
    player.tick();
    ASSERT_EQ(currentID(), B.id);
    ASSERT_TRUE(harness->settle());
    // Let the 0.2 s fade run out (its timer runs on the wall clock).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.engine().isFading(); }, 3000));
    // The output is stepped only by the render calls, so B did not advance during the wait above
    // and again has 0.15 s left after this.
    harness->render(2.85);
    player.tick();
    EXPECT_EQ(currentID(), C.id);
    ASSERT_TRUE(harness->settle());

    // C is missing because it has only just become current. A track is recorded when it fades out
    // or ends.
    EXPECT_EQ(harness->playsRecorded, QStringList({A.id, B.id}));
}

// One row of the resume table: a position saved for a file of a given length, and where playback
// has to begin. All times are in seconds.
struct ResumeCase {
    // Becomes the suffix of the generated test's name, so it has to be unique and made of letters
    // and digits.
    const char* name;
    double fileSeconds;
    double savedSeconds;
    double expectedStart;
};

class PlayerResumeRule : public ::testing::TestWithParam<ResumeCase> {
protected:
    // Makes one silent file per length and reuses it. The five cases of 2700 s share
    // silence-2700.flac when they run in one process, so ffmpeg encodes it once.
    static QString fileFor(double seconds)
    {
        static test::TempDir* dir = new test::TempDir();
        const QString path = dir->file(QStringLiteral("silence-%1.flac").arg(seconds));
        if (!QFile::exists(path))
            test::makeSilence(path, seconds);
        return path;
    }
};

// Saves a position before the player exists, plays the track and expects a start 5 s before that
// position, or at 0 when a bound rules the resume out. The player's position and the engine's
// clock are both checked, since a seek that reached only one of them would go unnoticed.
TEST_P(PlayerResumeRule, StartsFiveSecondsEarlyOnlyWithinTheBounds)
{
    const ResumeCase& c = GetParam();
    test::TempDir dir;
    const Track track = makeTrack(fileFor(c.fileSeconds), "Long");
    test::PlayerHarness harness(dir.path(), {track});
    harness.bookmarks.setResume(track.id, c.savedSeconds, 2700);
    PlayerModel& player = harness.start();
    player.play({track}, 0);
    ASSERT_TRUE(harness.settle());
    EXPECT_NEAR(player.position(), c.expectedStart, 0.01);
    EXPECT_NEAR(player.engine().currentTime(), c.expectedStart, 0.01);
    EXPECT_EQ(harness.bookmarks.resumePosition(track.id), std::optional<double>(c.savedSeconds)) << "kept, never corrected";
}

// Both bounds are met exactly and then missed. 30 s resumes at 25 while 25 s starts at 0; 2680 s
// leaves 20 s and resumes at 2675, while 2685 s leaves 15 s and starts at 0. In the 540 s file 300
// s is far from both ends, so the length of the track alone rules it out.
INSTANTIATE_TEST_SUITE_P(Table, PlayerResumeRule,
                         ::testing::Values(ResumeCase{"tenMinutesIn", 2700, 600, 595}, ResumeCase{"under30Seconds", 2700, 25, 0},
                                           ResumeCase{"exactly30Seconds", 2700, 30, 25},
                                           ResumeCase{"within20OfTheEnd", 2700, 2685, 0}, ResumeCase{"exactly20BeforeTheEnd", 2700, 2680, 2675},
                                           ResumeCase{"nineMinuteTrack", 540, 300, 0}),
                         [](const ::testing::TestParamInfo<ResumeCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerModelTest, FailuresSetTheProblemAndStop)
{
    PlayerModel& player = start();
    const Track gone = makeTrack(media().missing, "Gone");
    // Starts directly on the missing file, so the failure cannot be mistaken for one met while
    // advancing from A.
    player.play({A, gone}, 1);
    ASSERT_TRUE(harness->settle());
    ASSERT_TRUE(player.problem().has_value());
    EXPECT_TRUE(player.problem()->startsWith("Couldn't play “Gone”: ")) << player.problem()->toStdString();
    EXPECT_EQ(player.state(), PlaybackState::Stopped);
    EXPECT_EQ(player.queue().currentIndex, std::optional<qint64>(1)) << "toggling tries it again";

    // An ffmpeg-tier file: no tool is a format message, a failed decode shows the decoder's text.
    player.play({D}, 0);
    EXPECT_TRUE(player.isPreparing());
    // With false as the second field the player shows its own message about the engine and drops
    // the text "no tool". With true, as further down, it shows the decoder's text.
    harness->decoder.finish(D.id, DecodeOutcome{std::nullopt, false, "no tool"});
    EXPECT_FALSE(player.isPreparing());
    EXPECT_EQ(player.problem(), std::optional<QString>("“Delta” (OGG) needs the ffmpeg engine — open Tools in the status bar to install it."));
    // Retries the current item. finish() removed the first callback, so this has to register a new
    // one for the next finish() to have any effect.
    player.togglePlayPause();
    harness->decoder.finish(D.id, DecodeOutcome{std::nullopt, true, "Couldn't decode: broken"});
    EXPECT_EQ(player.problem(), std::optional<QString>("“Delta”: Couldn't decode: broken"));
    EXPECT_EQ(player.state(), PlaybackState::Stopped);
}

// The queue moves to D at once, while the engine keeps playing A until the decoded copy is there.
// State, current track and audible file therefore disagree for a while, and isPreparing() marks
// that time.
TEST_F(PlayerModelTest, DecodedCopyPlaysWhenItLandsAndTheOldFilePlaysMeanwhile)
{
    PlayerModel& player = start();
    player.play({A, D}, 0);
    harness->render(0.5);
    player.next();
    EXPECT_EQ(currentID(), D.id);
    EXPECT_TRUE(player.isPreparing());
    EXPECT_EQ(player.state(), PlaybackState::Playing) << "what played goes on";
    EXPECT_EQ(harness->decoder.requests, QStringList{D.id});

    harness->decoder.finish(D.id, DecodeOutcome{media().oggCopy, false, {}});
    // finish() runs the player's callback directly, but the copy it names is opened like any other
    // file and needs its own wait.
    ASSERT_TRUE(harness->settle());
    EXPECT_FALSE(player.isPreparing());
    EXPECT_EQ(player.state(), PlaybackState::Playing);
    // The length now comes from the 2 s copy and no longer from A, which lasts 3 s.
    EXPECT_NEAR(player.duration(), 2.0, 0.01);
    EXPECT_EQ(harness->history.history().entries[0].trackID, D.id);

    // Later starts take the cached copy at once.
    player.playQueueItem(0);
    player.playQueueItem(1);
    ASSERT_TRUE(harness->settle());
    EXPECT_FALSE(player.isPreparing());
    // The fake logs a request even for a cached track, so a count of 1 shows that the second start
    // of D did not call decode() at all.
    EXPECT_EQ(harness->decoder.requests.size(), 1);
}

TEST_F(PlayerModelTest, OldFileEndingDuringADecodeCountsNothingForTheNewItem)
{
    PlayerModel& player = start();
    // Gives D a saved position that A's ticks or A's end would overwrite or clear if they were
    // credited to the current item.
    harness->bookmarks.setResume(D.id, 100, 1000);
    player.play({A, D, B}, 0);
    harness->render(1.0);
    player.next(); // D must be decoded; A keeps playing
    ASSERT_TRUE(player.isPreparing());
    for (int i = 0; i < 20; ++i)
        player.tick(); // a periodic save happens in here
    // Stops just short of A's 3 s, so that the end itself falls into the counted steps below.
    ASSERT_TRUE(harness->renderUntil([&] { return player.engine().currentTime() >= 2.999; }));
    int extraBlocks = 0;
    // The condition counts its own calls and turns true on the 101st, which gives 100 passes
    // through the event loop and the output.
    harness->renderUntil([&] { return ++extraBlocks > 100; }); // lets A's end-of-file notice arrive
    EXPECT_EQ(currentID(), D.id) << "the end of A's file does not advance past D";
    EXPECT_TRUE(harness->playsRecorded.isEmpty());
    EXPECT_EQ(harness->bookmarks.resumePosition(D.id), std::optional<double>(100)) << "D's resume is not cleared";
    EXPECT_EQ(harness->defaults.doubleValue(defaults_keys::kLastPosition), 0) << "A's time is not saved for D";

    player.togglePlayPause(); // a pause made meanwhile holds when the copy lands
    harness->decoder.finish(D.id, DecodeOutcome{media().oggCopy, false, {}});
    ASSERT_TRUE(harness->settle());
    // The copy was opened but not started: the pause belongs to the item, not to the file that was
    // playing when it was made.
    EXPECT_EQ(player.state(), PlaybackState::Paused);
    EXPECT_FALSE(player.engine().isPlaying());
    EXPECT_EQ(currentID(), D.id);
    player.togglePlayPause();
    EXPECT_TRUE(player.engine().isPlaying());
}

TEST_F(PlayerModelTest, PreparingClearsOnlyWhenNoDecodeForTheCurrentItemIsPending)
{
    // The file is never created. The fake decoder works with paths alone, and this test does not
    // play E.
    const Track E = makeTrack(dir.file("e.opus"), "Echo");
    PlayerModel& player = start();
    player.play({D, E}, 0);
    player.playQueueItem(1);
    player.playQueueItem(0); // D again: waits for the decode already running
    EXPECT_EQ(harness->decoder.requests, QStringList({D.id, E.id})) << "one decode per track at a time";
    harness->decoder.finish(E.id, DecodeOutcome{media().oggCopy, false, {}});
    // E's copy landed, but E is no longer the current item, so it must neither start nor clear the
    // flag that D's decode still needs.
    EXPECT_TRUE(player.isPreparing()) << "D's decode is still running";
    EXPECT_EQ(player.state(), PlaybackState::Stopped);
    harness->decoder.finish(D.id, DecodeOutcome{media().oggCopy, false, {}});
    ASSERT_TRUE(harness->settle());
    EXPECT_FALSE(player.isPreparing());
    EXPECT_EQ(player.state(), PlaybackState::Playing);
    EXPECT_EQ(currentID(), D.id);
}

TEST_F(PlayerModelTest, StopDuringADecodeKeepsTheCopyFromStartingWhenItLands)
{
    PlayerModel& player = start();
    player.play({A, D}, 1);
    ASSERT_TRUE(player.isPreparing());
    // What Secure Mode does when it opens with music loaded.
    player.rememberResumePosition();
    player.stop();
    player.updateNowPlayingInfo();
    EXPECT_FALSE(player.isPreparing());
    // The copy still enters the cache although the player was stopped. Only the start that was
    // waiting for it has been given up.
    harness->decoder.finish(D.id, DecodeOutcome{media().oggCopy, false, {}});
    EXPECT_EQ(player.state(), PlaybackState::Stopped);
    EXPECT_FALSE(player.engine().hasFile());

    player.togglePlayPause(); // the copy is cached now: starts at once
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(player.state(), PlaybackState::Playing);
}

TEST_F(PlayerModelTest, LookAheadDecodesTheUpcomingItemOnce)
{
    PlayerModel& player = start();
    player.play({A, D}, 0);
    ASSERT_TRUE(harness->settle());
    player.tick(); // 3 s track: within 30 s of its end
    player.tick();
    // Two ticks ran before the event loop could deliver the lookup's answer, so the player has to
    // remember that it already asked.
    EXPECT_EQ(harness->decoder.lookUps, QStringList{D.id}) << "looked for once, off the main thread";
    QCoreApplication::processEvents(); // no copy: the decode starts
    EXPECT_EQ(harness->decoder.requests, QStringList{D.id});
    EXPECT_EQ(currentID(), A.id);
    harness->decoder.finish(D.id, DecodeOutcome{media().oggCopy, false, {}});
    player.tick();
    EXPECT_EQ(harness->decoder.requests.size(), 1);

    harness->decoder.toolUsable = false;
    // A track without a cached copy, so that looking ahead would need a decode if the tool were
    // usable.
    const Track E = makeTrack(dir.file("e.opus"), "Echo");
    player.play({A, E}, 0);
    player.tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(harness->decoder.requests.size(), 1) << "no look-ahead without ffmpeg";
}

// Builds the exact text expected for a track that found no output. The sound server's own error is
// not part of it, so the comparison also fails if that error leaks through.
QString noSoundOutputProblem(const QString& title)
{
    return QStringLiteral("Couldn't play “") + title
        + QStringLiteral("”: no sound output could be opened. Start the sound server (PipeWire or PulseAudio) and "
                         "press Play again.");
}

// Where the sound output fails to open.
enum class OutputLoss { AtTheStart, AtTheStartOfADecodedCopy, OnResume, OnAConfigurationChange };

// One way of losing the output, and the state the player must hold until Play is pressed again.
struct NoOutputCase {
    const char* name;
    OutputLoss loss;
    PlaybackState heldState;
};

// PlayerTest already derives from testing::Test, so the parameter comes from the bare interface.
// TestWithParam would bring in a second Test base.
class PlayerWithoutOutput : public test::PlayerTest, public ::testing::WithParamInterface<NoOutputCase> {};

TEST_P(PlayerWithoutOutput, SaysSoInItsOwnWordsAndPlaysOnceAnOutputOpens)
{
    // What the sound server's output says when nothing listens.
    const QString serverError = QStringLiteral("The sound output couldn’t start: no sound server (Connection refused).");
    PlayerModel& player = start();
    const bool decoded = GetParam().loss == OutputLoss::AtTheStartOfADecodedCopy;
    // Filled before play(), so that the fake answers the decode with a copy from the event loop
    // and the failure falls on the start of that copy.
    if (decoded)
        harness->decoder.cache.insert(D.id, media().oggCopy);
    const Track& track = decoded ? D : A;
    switch (GetParam().loss) {
    case OutputLoss::AtTheStart:
    case OutputLoss::AtTheStartOfADecodedCopy:
        harness->output().failNextStart(serverError);
        player.play({track}, 0);
        QCoreApplication::processEvents(); // the decode's lookup answers with the cached copy
        break;
    case OutputLoss::OnResume:
        player.play({track}, 0);
        harness->render(0.5);
        player.togglePlayPause();
        // Stopping the output during the pause forces the resume to start it again, which is where
        // the prepared failure takes effect.
        harness->output().stop();
        harness->output().failNextStart(serverError);
        player.togglePlayPause();
        break;
    case OutputLoss::OnAConfigurationChange:
        player.play({track}, 0);
        harness->render(0.5);
        harness->output().stop();
        // The failure has to be set up before the change is announced, because the announcement is
        // what leads to a restart.
        harness->output().failNextStart(serverError);
        harness->output().simulateConfigurationChange();
        QCoreApplication::processEvents();
        break;
    }
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(player.state(), GetParam().heldState);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.problem().value_or(QString()).toStdString(), noSoundOutputProblem(track.title).toStdString());

    // The output opens again: Play plays, in the same run.
    player.togglePlayPause();
    // Only one start was told to fail and that one is used up, so this start succeeds without
    // further preparation.
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(player.state(), PlaybackState::Playing);
    EXPECT_FALSE(player.problem().has_value());
    // A moving clock proves that frames are played again. The state alone could say Playing over a
    // silent output.
    const double before = player.engine().currentTime();
    harness->render(0.2);
    EXPECT_GT(player.engine().currentTime(), before);
}

// A failure before anything has played ends in Stopped. The two cases that lose the output after
// 0.5 s end in Paused.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayerWithoutOutput,
    ::testing::Values(NoOutputCase{"AtTheStart", OutputLoss::AtTheStart, PlaybackState::Stopped},
                      // Not a file the ffmpeg engine would have to read: the output is missing.
                      NoOutputCase{"AtTheStartOfADecodedCopy", OutputLoss::AtTheStartOfADecodedCopy, PlaybackState::Stopped},
                      NoOutputCase{"OnResume", OutputLoss::OnResume, PlaybackState::Paused},
                      NoOutputCase{"OnAConfigurationChange", OutputLoss::OnAConfigurationChange, PlaybackState::Paused}),
    [](const ::testing::TestParamInfo<NoOutputCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerModelTest, WithoutASoundServerNothingPlaysUntilOneStarts)
{
    if (!test::PrivatePulseServer::isInstalled())
        GTEST_SKIP() << "pulseaudio is not installed";
    test::TempDir serverDir;
    // The server's socket, before the server is there.
    test::ScopedEnv environment("PULSE_SERVER", QStringLiteral("unix:") + serverDir.file(QStringLiteral("pulse/native")));
    // Has to be set before start(), which picks the output. There is no null output to step then,
    // so this test waits on the wall clock instead of rendering.
    harness->systemOutput = true;
    PlayerModel& player = start();
    player.play({A}, 0);
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(player.state(), PlaybackState::Stopped);
    EXPECT_EQ(player.problem().value_or(QString()).toStdString(), noSoundOutputProblem(A.title).toStdString());

    // Uses the same folder as the address set above, so the player finds the server where its
    // first attempt found none. The address comparison below guards this.
    test::PrivatePulseServer server(serverDir);
    if (!server.isUp())
        GTEST_SKIP() << "pulseaudio could not start here: " << server.log().toStdString();
    ASSERT_EQ(QStringLiteral("unix:") + serverDir.file(QStringLiteral("pulse/native")), server.serverAddress());
    player.togglePlayPause();
    ASSERT_TRUE(harness->settle());
    EXPECT_EQ(player.state(), PlaybackState::Playing);
    EXPECT_FALSE(player.problem().has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.engine().currentTime() > 0.05; }, 10000))
        << "the sound reaches the server: " << server.log().toStdString();
    // The server is local to this body and goes before TearDown() ends the player, so playback is
    // stopped while the server is still there.
    player.stop();
}

} // namespace
} // namespace varnel
