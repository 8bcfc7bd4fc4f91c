/*
 * Checks how EditorPreview moves between its phases without opening real media: a TestPlayer
 * stands in for playback, and lookups and preparations are answered by the test. PreviewFixture
 * plugs these into EditorPreview::Services and keeps each callback, so a test can answer early,
 * late or after another file was loaded. Most tests load a path, push the player or a kept
 * callback, then compare phase, media and player state. The preview picks up changes in two ways,
 * at once on a player signal or later through its own clock, so some checks come directly after
 * the call and others need waitFor.
 */
#include "editor/EditorPreview.h"

#include "platform/media/TestPlayer.h"
#include "support/TestTools.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace varnel;
using Phase = EditorPreview::Phase;

namespace {

const QString kItemFailed = QStringLiteral("This file wouldn't open for a preview. Converting it still works.");
const QString kSoundFormat = QStringLiteral("This sound format can't be previewed here. Converting it still works.");
const QString kUnknownFile = QStringLiteral("Varnel doesn't recognise this file.");

// A preview over a TestPlayer and a preparer whose answers the test hands out.
struct PreviewFixture {
    // Both halves are kept after prepare returns, so a test can report progress or finish a run at
    // a moment of its choosing, even after the run was cancelled, and can call the same completion
    // twice.
    struct Preparation {
        VideoPreparer::Request request;
        VideoPreparer::Completion done;
    };
    QHash<QString, QString> copies; // source → stored playable copy
    QList<Track> lookedUp;
    // Set this before load: the flag is read when the lookup is made, and lookups made while it is
    // false are answered inside the call.
    bool holdLookups = false;
    QList<std::function<void()>> heldLookups;
    QList<Preparation> preparations;
    // Borrowed: makePlayer gives ownership away with the unique_ptr and keeps this pointer so the
    // test can drive the player.
    media::TestPlayer* player = nullptr;
    // Must stay the last member. The services capture `this` and write to the members above, so
    // those have to be initialised before the preview is built and still exist while it is
    // destroyed. Declared earlier, a `player` set during construction would be reset to null by
    // its own initialiser.
    EditorPreview preview{services()};

    EditorPreview::Services services()
    {
        EditorPreview::Services s;
        s.makePlayer = [this] {
            auto made = std::make_unique<media::TestPlayer>();
            player = made.get();
            return made;
        };
        // Answers at once, or, while `holdLookups` is set, when the test says so.
        s.cachedPrepared = [this](const Track& track, VideoPreparer::LookupDone done) {
            lookedUp << track;
            // The answer is fixed when the lookup is made, so changing `copies` later doesn't
            // alter a held lookup.
            const auto answer = copies.contains(track.id)
                ? std::optional(VideoPreparer::Prepared{copies.value(track.id), std::nullopt})
                : std::nullopt;
            // The held closure owns copies of `done` and `answer`, because the parameters are gone
            // by the time the test runs it.
            if (holdLookups)
                heldLookups.append([done, answer] { done(answer); });
            else
                done(answer);
        };
        // Records the run and answers nothing, which leaves the preview in its preparing phase
        // until the test calls `progress` or `done`.
        s.prepare = [this](const VideoPreparer::Request& request, VideoPreparer::Completion done) {
            preparations.append({request, std::move(done)});
        };
        return s;
    }

    static void succeed(const Preparation& preparation, const QString& media)
    {
        // A completion takes a result and an error, one of them empty; the failing tests pass them
        // the other way round.
        preparation.done(VideoPreparer::Prepared{media, std::nullopt}, std::nullopt);
    }
};

} // namespace

TEST(EditorPreviewTest, EachKindOfFileGetsItsPhase)
{
    struct Case {
        std::optional<QString> path;
        Phase phase;
        std::optional<QString> media;
    };
    const Case cases[] = {
        {std::nullopt, Phase::empty(), std::nullopt},
        {QStringLiteral("/m/Clip.MP4"), Phase::ready(), QStringLiteral("/m/Clip.MP4")},
        {QStringLiteral("/m/song.flac"), Phase::ready(), QStringLiteral("/m/song.flac")},
        {QStringLiteral("/m/song.ogg"), Phase::unavailable(kSoundFormat), std::nullopt},
        {QStringLiteral("/m/song.wma"), Phase::unavailable(kSoundFormat), std::nullopt},
        {QStringLiteral("/m/notes.txt"), Phase::unavailable(kUnknownFile), std::nullopt},
        {QStringLiteral("/m/film.mkv"), Phase::preparing(-1), std::nullopt},
        {QStringLiteral("/m/prepared.avi"), Phase::ready(), QStringLiteral("/store/prepared.mp4")},
    };
    for (const Case& c : cases) {
        PreviewFixture f;
        // This one stored copy is what separates the two video rows: prepared.avi is ready at once
        // from /store/prepared.mp4, while film.mkv finds nothing and stays at preparing(-1).
        f.copies.insert(QStringLiteral("/m/prepared.avi"), QStringLiteral("/store/prepared.mp4"));
        // Puts a source in the player first, so that the cases without media prove the old source
        // is removed and not merely that none was ever set.
        f.preview.load(QStringLiteral("/m/before.mp4"), 0);
        f.preview.load(c.path, 12.5);
        const QString name = c.path.value_or(QStringLiteral("none"));
        EXPECT_EQ(f.preview.phase(), c.phase) << name.toStdString();
        EXPECT_EQ(f.preview.url(), c.path) << name.toStdString();
        EXPECT_EQ(f.preview.media(), c.media) << name.toStdString();
        EXPECT_EQ(f.player->source(), c.media.value_or(QString())) << name.toStdString();
        EXPECT_EQ(f.preview.elapsed(), 0);
    }
}

// Follows one video through the whole chain: lookup, miss, preparation, progress, copy attached.
// url() keeps naming the user's file while media() and the player's source name the copy.
TEST(EditorPreviewTest, AVideoWithoutACopyIsPreparedThenPlayedFromIt)
{
    PreviewFixture f;
    QSignalSpy changes(&f.preview, &EditorPreview::changed);
    f.preview.load(QStringLiteral("/m/Holiday Film.mkv"), 42.5);
    ASSERT_EQ(f.lookedUp.size(), 1);
    EXPECT_EQ(f.lookedUp[0].id, QStringLiteral("/m/Holiday Film.mkv"));
    // The title is the file name without its extension, and the duration given to load travels on
    // to both the lookup's track and the preparation request.
    EXPECT_EQ(f.lookedUp[0].title, QStringLiteral("Holiday Film"));
    EXPECT_EQ(f.lookedUp[0].artist, QStringLiteral("Unknown Artist"));
    EXPECT_EQ(f.lookedUp[0].durationSeconds, 42.5);
    ASSERT_EQ(f.preparations.size(), 1);
    EXPECT_EQ(f.preparations[0].request.trackPath, QStringLiteral("/m/Holiday Film.mkv"));
    EXPECT_EQ(f.preparations[0].request.durationSeconds, 42.5);
    // -1 stands for progress not yet known; the first report replaces it with a fraction, here
    // 0.427.
    EXPECT_EQ(f.preview.phase(), Phase::preparing(-1));
    EXPECT_FALSE(f.preview.media());

    f.preparations[0].request.progress(0.427);
    EXPECT_EQ(f.preview.phase(), Phase::preparing(0.427));
    PreviewFixture::succeed(f.preparations[0], QStringLiteral("/store/holiday.mp4"));
    EXPECT_EQ(f.preview.phase(), Phase::ready());
    EXPECT_EQ(f.preview.url(), QStringLiteral("/m/Holiday Film.mkv"));
    EXPECT_EQ(f.preview.media(), QStringLiteral("/store/holiday.mp4"));
    EXPECT_EQ(f.player->source(), QStringLiteral("/store/holiday.mp4"));
    EXPECT_EQ(f.player->rate(), 0); // attached, not started
    // A lower bound, one each for preparing, the progress report and ready, so further signals
    // don't break the test.
    EXPECT_GE(changes.count(), 3);
}

// The stored copy is looked for off the main thread: the preview shows that it prepares until
// the answer comes, and an answer for a file no longer shown is dropped.
TEST(EditorPreviewTest, AStoredCopyAttachesWhenItsLookupAnswersUnlessAnotherFileCameMeanwhile)
{
    PreviewFixture f;
    f.holdLookups = true;
    f.copies.insert(QStringLiteral("/m/prepared.avi"), QStringLiteral("/store/prepared.mp4"));
    f.preview.load(QStringLiteral("/m/prepared.avi"), 10);
    EXPECT_EQ(f.preview.phase(), Phase::preparing(-1));
    EXPECT_FALSE(f.preview.media());
    ASSERT_EQ(f.heldLookups.size(), 1);
    // Running the held answer is what moves the preview on; until then it shows preparing(-1)
    // although a copy exists.
    f.heldLookups[0]();
    EXPECT_EQ(f.preview.phase(), Phase::ready());
    EXPECT_EQ(f.preview.media(), QStringLiteral("/store/prepared.mp4"));

    // Emptying the preview first makes the next load of prepared.avi a new one; loading the path
    // already shown would be ignored and no second lookup would be held.
    f.preview.load(std::nullopt, 0);
    f.preview.load(QStringLiteral("/m/prepared.avi"), 10);
    f.preview.load(QStringLiteral("/m/clip.mp4"), 5);
    // Index 1 is the lookup of the second prepared.avi load. Its answer is a hit, yet clip.mp4 has
    // been loaded since, so it must neither replace the media nor start a preparation.
    f.heldLookups[1]();
    EXPECT_EQ(f.preview.media(), QStringLiteral("/m/clip.mp4"));
    EXPECT_EQ(f.player->source(), QStringLiteral("/m/clip.mp4"));
    EXPECT_TRUE(f.preparations.isEmpty());
}

TEST(EditorPreviewTest, APreparationFailureShowsThePreparersText)
{
    PreviewFixture f;
    f.preview.load(QStringLiteral("/m/film.avi"), 0);
    ASSERT_EQ(f.preparations.size(), 1);
    const VideoPreparer::PrepareError error{VideoPreparer::PrepareError::Kind::failed, QStringLiteral("no picture")};
    // Only the error is filled in. Its message, "no picture", appears after the preview's own
    // prefix in the phase text.
    f.preparations[0].done(std::nullopt, error);
    EXPECT_EQ(f.preview.phase(), Phase::unavailable(QStringLiteral("Couldn't prepare this video: no picture")));
    EXPECT_FALSE(f.preview.media());
}

// The mkv, another file, the mkv again: the first preparation is cancelled when the user moves
// on, and neither its late reports nor its result touch the second load of the same file.
TEST(EditorPreviewTest, AnOvertakenPreparationLeavesNoTrace)
{
    PreviewFixture f;
    const QString mkv = QStringLiteral("/m/film.mkv");
    f.preview.load(mkv, 10);
    f.preview.load(QStringLiteral("/m/other.mp4"), 5);
    ASSERT_EQ(f.preparations.size(), 1);
    // Loading other.mp4 cancels the run through the token in its request. The test still calls
    // that run's callbacks below, since a cancelled run may report once more before it notices.
    EXPECT_TRUE(f.preparations[0].request.cancellation->isCancelled());
    EXPECT_EQ(f.preview.phase(), Phase::ready());

    // Stale while another file is shown.
    f.preparations[0].request.progress(0.3);
    EXPECT_EQ(f.preview.phase(), Phase::ready());
    EXPECT_EQ(f.preview.media(), QStringLiteral("/m/other.mp4"));

    // From here the shown path equals the stale run's path, so comparing paths isn't enough to
    // reject its callbacks; the preview has to tell one load from another.
    f.preview.load(mkv, 10);
    ASSERT_EQ(f.preparations.size(), 2);
    EXPECT_FALSE(f.preparations[1].request.cancellation->isCancelled());
    EXPECT_EQ(f.preview.phase(), Phase::preparing(-1));
    // The same URL again, but the cancelled run's reports and result are still stale.
    f.preparations[0].request.progress(0.9);
    EXPECT_EQ(f.preview.phase(), Phase::preparing(-1));
    f.preparations[0].done(std::nullopt, VideoPreparer::PrepareError{VideoPreparer::PrepareError::Kind::failed,
                                                                      QStringLiteral("The operation was cancelled.")});
    EXPECT_EQ(f.preview.phase(), Phase::preparing(-1));
    // The same completion once more, now with a usable result: even a finished copy from the
    // cancelled run isn't attached.
    PreviewFixture::succeed(f.preparations[0], QStringLiteral("/store/stale.mp4"));
    EXPECT_EQ(f.preview.phase(), Phase::preparing(-1));
    EXPECT_FALSE(f.preview.media());

    // The second run's callbacks do get through, so the checks above didn't pass merely because
    // every report was ignored.
    f.preparations[1].request.progress(0.5);
    EXPECT_EQ(f.preview.phase(), Phase::preparing(0.5));
    PreviewFixture::succeed(f.preparations[1], QStringLiteral("/store/film.mp4"));
    EXPECT_EQ(f.preview.phase(), Phase::ready());
    EXPECT_EQ(f.preview.media(), QStringLiteral("/store/film.mp4"));
}

// Loading the path already shown must be a no-op, both for a file that is playing and for one
// still being prepared.
TEST(EditorPreviewTest, TheSameFileAgainChangesNothing)
{
    PreviewFixture f;
    f.preview.load(QStringLiteral("/m/clip.mp4"), 20);
    f.player->setDuration(20);
    f.player->play();
    // Playing at 2 seconds gives the repeated load something to disturb: attaching the file again
    // would show in the rate, the position or the change count.
    f.player->advance(2);
    QSignalSpy changes(&f.preview, &EditorPreview::changed);
    f.preview.load(QStringLiteral("/m/clip.mp4"), 20);
    EXPECT_EQ(f.player->rate(), 1);
    EXPECT_EQ(f.player->currentTime(), 2);
    EXPECT_EQ(changes.count(), 0);

    f.preview.load(QStringLiteral("/m/film.mkv"), 20);
    f.preview.load(QStringLiteral("/m/film.mkv"), 20);
    // One preparation after two loads, and not cancelled: the repeated load neither starts a
    // second run nor stops the first.
    ASSERT_EQ(f.preparations.size(), 1);
    EXPECT_FALSE(f.preparations[0].request.cancellation->isCancelled());
    EXPECT_EQ(f.preview.phase(), Phase::preparing(-1));
}

TEST(EditorPreviewTest, LoadingNothingStopsAndEmpties)
{
    PreviewFixture f;
    f.preview.load(QStringLiteral("/m/clip.mp4"), 20);
    f.player->setDuration(20);
    f.player->play();
    f.player->advance(3);
    // advance() alone reaches the preview through its clock, so wait until 3 is published;
    // otherwise the later check for 0 could pass without any reset.
    ASSERT_TRUE(test::waitFor([&] { return f.preview.elapsed() == 3; }));
    f.preview.load(std::nullopt, 0);
    EXPECT_EQ(f.player->rate(), 0);
    EXPECT_EQ(f.player->source(), QString());
    EXPECT_EQ(f.preview.elapsed(), 0);
    EXPECT_FALSE(f.preview.isPlaying());
    EXPECT_FALSE(f.preview.media());
    EXPECT_EQ(f.preview.phase(), Phase::empty());
}

TEST(EditorPreviewTest, AnItemThatFailsToOpenIsUnavailableUntilTheNextLoad)
{
    PreviewFixture f;
    f.preview.load(QStringLiteral("/m/BROKEN.MP4"), 0);
    EXPECT_EQ(f.preview.phase(), Phase::ready()); // at once, before the item has loaded
    f.player->fail(QStringLiteral("decoder gave up"));
    EXPECT_EQ(f.preview.phase(), Phase::unavailable(kItemFailed));
    // A failed item changes the phase but not the media, which goes on naming the file until the
    // next load.
    EXPECT_EQ(f.preview.media(), QStringLiteral("/m/BROKEN.MP4"));

    // A failure report while a copy is being made has no item to belong to.
    f.preview.load(QStringLiteral("/m/film.mkv"), 0);
    f.player->fail(QStringLiteral("late"));
    EXPECT_EQ(f.preview.phase(), Phase::preparing(-1));
}

// Covers both ways the position gets out: directly on a rate change or a landed seek, and
// repeatedly from the preview's clock during playback.
TEST(EditorPreviewTest, PositionAndPlayingAreRepublishedWhilePlayingAndAfterEachChange)
{
    PreviewFixture f;
    f.preview.load(QStringLiteral("/m/clip.mp4"), 10);
    f.player->setDuration(10);
    QList<double> published;
    QObject::connect(&f.preview, &EditorPreview::elapsedChanged, [&](double s) { published << s; });

    f.player->play();
    EXPECT_TRUE(f.preview.isPlaying()); // the rate change republishes at once
    f.player->advance(0.1); // between the player's own ticks: only the preview's clock shows it
    ASSERT_TRUE(test::waitFor([&] { return f.preview.elapsed() == 0.1; }));
    // Republished while playing even without a change.
    published.clear();
    // Two entries after the clear mean that the clock published 0.1 again with the player standing
    // still.
    ASSERT_TRUE(test::waitFor([&] { return published.size() >= 2; }));
    EXPECT_EQ(published.last(), 0.1);

    f.player->pause();
    EXPECT_FALSE(f.preview.isPlaying());
    published.clear();
    f.player->seek(4.2);
    ASSERT_FALSE(published.isEmpty()); // the landed seek, at once
    EXPECT_EQ(f.preview.elapsed(), 4.2);

    // The end of the item: paused there.
    f.player->play();
    // From 4.2 an advance of 20 would reach 24.2; the 10 second duration cuts it off, and the
    // preview shows 10 and paused.
    f.player->advance(20);
    EXPECT_FALSE(f.preview.isPlaying());
    EXPECT_EQ(f.preview.elapsed(), 10);

    // setElapsed publishes the given value itself, without waiting for the player or the clock.
    f.preview.setElapsed(7.5);
    EXPECT_EQ(published.last(), 7.5);
    EXPECT_EQ(f.preview.elapsed(), 7.5);
}

// stopAtTrimEnd acts when three things hold: a trim is given, the player is running and the
// position has reached the trim's second value. The first calls each lack one of them.
TEST(EditorPreviewTest, StopsAtTheTrimEndOnlyWhilePlayingPastIt)
{
    PreviewFixture f;
    f.preview.load(QStringLiteral("/m/clip.mp4"), 30);
    f.player->setDuration(30);
    const std::pair<double, double> trim{2, 5};

    // 6 lies past the end at 5, so being paused is the one reason the next call does nothing.
    f.player->seek(6);
    f.preview.stopAtTrimEnd(trim); // paused: nothing
    f.player->play();
    f.preview.stopAtTrimEnd(std::nullopt);
    f.player->seek(4.9);
    f.preview.stopAtTrimEnd(trim); // before the end
    EXPECT_EQ(f.player->rate(), 1);
    // Just the test's own two seeks are recorded, which shows that none of the three calls moved
    // the player.
    EXPECT_EQ(f.player->seeks(), (std::vector<double>{6, 4.9}));

    // 4.9 + 0.2 = 5.1, just past the end. The wait lets the preview's clock see it; the stop then
    // seeks back to 5, taking off the overshoot.
    f.player->advance(0.2);
    ASSERT_TRUE(test::waitFor([&] { return f.preview.elapsed() >= 5; }));
    f.preview.stopAtTrimEnd(trim);
    EXPECT_EQ(f.player->rate(), 0);
    EXPECT_FALSE(f.preview.isPlaying());
    EXPECT_EQ(f.player->seeks().back(), 5);
    EXPECT_EQ(f.player->currentTime(), 5);
    EXPECT_EQ(f.preview.elapsed(), 5);

    // A bound of 0 or less seeks to the start.
    f.player->play();
    f.preview.stopAtTrimEnd(std::pair<double, double>{0, -1});
    EXPECT_EQ(f.player->seeks().back(), 0);
    EXPECT_EQ(f.player->rate(), 0);
}

// Seek targets are rounded to the nearest 1/600 second, so the position shown after a seek can
// differ slightly from the one asked for.
TEST(EditorPreviewTest, SeeksLandOnWholeSixHundredths)
{
    // 2.0004 × 600 = 1200.24 rounds to 1200, which is 2.0; 2.0009 × 600 = 1200.54 rounds to 1201,
    // one step later. Negative and NaN requests land on 0.
    const std::pair<double, double> cases[] = {
        {1.0 / 600 * 7, 7.0 / 600}, {2.0004, 2.0}, {2.0009, 2.0 + 1.0 / 600}, {-3, 0}, {std::nan(""), 0}};
    for (const auto& [asked, landed] : cases) {
        EXPECT_DOUBLE_EQ(media::seekTarget(asked), landed) << asked;
        PreviewFixture f;
        f.preview.load(QStringLiteral("/m/clip.mp4"), 30);
        // The same value must come out through the player and the preview, not just from
        // seekTarget.
        f.player->seek(asked);
        EXPECT_DOUBLE_EQ(f.preview.elapsed(), landed) << asked;
    }
}
