/*
 * Tests the life of a loaded video: what load claims, stores and records, when the position is
 * saved, what stop clears and what can be restored later. The tests move time by hand with the
 * player's advance, then read the outcome from the session, the hub, the stored defaults and the
 * positions map. Loading another file, periodic ticks, savePosition and stop can each store a
 * position. Secure mode must leave no stored trace, and the play mode decides what follows the end
 * of a file.
 */
#include "SessionFixture.h"

#include "playback/PlaybackDefaultsKeys.h"
#include "support/TestTools.h"

#include <QCoreApplication>
#include <QJsonValue>

#include <QDir>

#include <cmath>

namespace varnel {
namespace {

using test::SessionFixture;
using Source = NowPlayingHubCore::Source;

QString lastVideoID(const UserDefaults& d) { return d.string(QString::fromLatin1(defaults_keys::kLastVideoID)); }
// -1 stands for a missing value, so a test can tell it from a stored position of 0.
double lastVideoPosition(const UserDefaults& d) { return d.doubleValue(QString::fromLatin1(defaults_keys::kLastVideoPosition), -1); }

class VideoSessionLoad : public SessionFixture {};

TEST_F(VideoSessionLoad, PausesMusicClaimsTheHubRecordsAndPlays)
{
    musicPlaying = true;
    const Track film = track(QStringLiteral("Film.mp4"));
    session->load(film, std::nullopt);
    EXPECT_EQ(musicPauses, 1);
    EXPECT_EQ(hub.core().source(), Source::Video);
    EXPECT_EQ(lastVideoID(defaults), film.id);
    EXPECT_EQ(lastVideoPosition(defaults), 0);
    EXPECT_EQ(defaults.string(QString::fromLatin1(defaults_keys::kLastMediaKind)), QStringLiteral("video"));
    EXPECT_EQ(recorded, QStringList{film.id});
    ASSERT_NE(player(), nullptr);
    EXPECT_EQ(player()->source(), film.id);
    EXPECT_TRUE(session->isPlaying());
    EXPECT_EQ(session->title(), QStringLiteral("Film"));
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].path, film.id);
}

TEST_F(VideoSessionLoad, SavesTheReplacedFileThenStoresTheNewOne)
{
    const Track first = track(QStringLiteral("One.mp4"));
    const Track second = track(QStringLiteral("Two.mp4"));
    session->load(first, std::nullopt);
    player()->setDuration(60);
    player()->advance(12);
    // Loading saves where the old file stood, 12, and then stores the new file's id with its
    // resume time of 7. The order matters because the last position describes one file at a time.
    session->load(second, 7.0);
    EXPECT_EQ(positions[first.id], 12);
    EXPECT_EQ(lastVideoID(defaults), second.id);
    EXPECT_EQ(lastVideoPosition(defaults), 7);
    EXPECT_EQ(player()->seeks(), std::vector<double>{7});

    // The same file again restarts it.
    player()->advance(3);
    // The player stands at 7 + 3 = 10. That is saved as the file's position even though the file
    // replaces itself, and the last position then becomes 0 because no resume time was given.
    session->load(second, std::nullopt);
    EXPECT_EQ(positions[second.id], 10);
    EXPECT_EQ(lastVideoPosition(defaults), 0);
    EXPECT_EQ(player()->currentTime(), 0);
}

TEST_F(VideoSessionLoad, ResumesOnlyAboveOneSecond)
{
    const Track film = track(QStringLiteral("Film.mp4"));
    // A resume time must be strictly above 1 second to cause a seek: 1.0 causes none, 1.5 does.
    // Each expected list covers the seeks of one load only.
    const std::pair<double, std::vector<double>> cases[] = {{1.0, {}}, {0.5, {}}, {1.5, {1.5}}, {3598, {3598}}};
    for (const auto& [resumeAt, seeks] : cases) {
        session->load(film, resumeAt);
        EXPECT_EQ(player()->seeks(), seeks) << resumeAt;
    }
}

TEST_F(VideoSessionLoad, SavesEveryTwentiethTickAndNeverATimeOfZero)
{
    const Track film = track(QStringLiteral("Film.mp4"));
    defaults.setDouble(QString::fromLatin1(defaults_keys::kLastVideoPosition), 33);
    // The seek to 33 during load is tick 1 and the seek to 0 below is tick 2. A time of 0 is not
    // written, so 33 survives both that tick and the explicit save.
    session->load(film, 33);
    player()->pause();
    player()->seek(0); // a tick at 0 counts but saves nothing
    session->savePosition();
    EXPECT_EQ(lastVideoPosition(defaults), 33);

    player()->play();
    player()->advance(4.25); // 17 ticks + the two seeks' ticks = 19
    EXPECT_EQ(lastVideoPosition(defaults), 33);
    // Ticks come every 0.25 seconds of playback, so this is the twentieth, and the save happens at
    // 4.25 + 0.25 = 4.5.
    player()->advance(0.25);
    EXPECT_EQ(lastVideoPosition(defaults), 4.5);
    EXPECT_EQ(positions[film.id], 4.5);
}

TEST_F(VideoSessionLoad, AnAudioFileIsAProblemWithoutAPlayer)
{
    const Track song = track(QStringLiteral("song.mp3"));
    session->load(song, std::nullopt);
    EXPECT_EQ(session->problem(), QStringLiteral("This file isn't a video Varnel recognizes."));
    EXPECT_EQ(session->player(), nullptr);
    EXPECT_EQ(hub.core().source(), Source::Video);
    EXPECT_EQ(session->currentTrack(), song);
    EXPECT_TRUE(recorded.isEmpty());
    EXPECT_TRUE(lastVideoID(defaults).isEmpty());
}

// The failure card (a problem without a player) takes the picture's place, and Play has
// nothing to start.
TEST_F(VideoSessionLoad, AFailingFileShowsThePlayersTextAndNeverPlays)
{
    session->load(track(QStringLiteral("Broken.mp4")), std::nullopt);
    player()->fail(QStringLiteral("Could not demultiplex stream."));
    EXPECT_EQ(session->problem(), QStringLiteral("Couldn't play this video: Could not demultiplex stream."));
    EXPECT_FALSE(session->isPlaying());
    EXPECT_EQ(session->player(), nullptr);
    session->togglePlayPause();
    EXPECT_FALSE(session->isPlaying());
}

TEST_F(VideoSessionLoad, SecureModeKeepsNoTraceEvenAfterItCloses)
{
    musicPlaying = true;
    secure = true;
    const Track film = track(QStringLiteral("Private.mp4"));
    session->load(film, std::nullopt);
    EXPECT_EQ(musicPauses, 1);
    EXPECT_EQ(hub.core().source(), Source::Video);
    EXPECT_TRUE(session->isPlaying());
    player()->advance(10);
    // Ten seconds are 40 ticks, enough for periodic saves to fall due. Leaving secure mode during
    // playback must not make the rest of this video savable: what held at load still holds for
    // later ticks and for stop.
    secure = false;
    player()->advance(10);
    session->stop();
    EXPECT_TRUE(recorded.isEmpty());
    EXPECT_TRUE(positions.empty());
    EXPECT_TRUE(lastVideoID(defaults).isEmpty());
    EXPECT_EQ(lastVideoPosition(defaults), -1);
}

TEST_F(VideoSessionLoad, StopEmptiesTheSessionAndHandsTheHubBack)
{
    // Stop passes the hub on only if the video still holds it: to Local when music has a paused
    // track, else to None. A hub that Radio has claimed meanwhile is left alone.
    struct {
        Source before;
        bool musicPaused;
        Source after;
    } const cases[] = {{Source::Video, true, Source::Local}, {Source::Video, false, Source::None},
                       {Source::Radio, true, Source::Radio}};
    for (const auto& c : cases) {
        session->load(track(QStringLiteral("Film.mp4")), std::nullopt);
        player()->advance(2);
        hub.claim(c.before);
        musicHasPausedTrack = c.musicPaused;
        session->stop();
        EXPECT_EQ(hub.core().source(), c.after);
        EXPECT_EQ(session->player(), nullptr);
        EXPECT_EQ(session->currentTrack(), std::nullopt);
        EXPECT_TRUE(session->title().isEmpty());
        EXPECT_TRUE(session->queue().isEmpty());
        EXPECT_TRUE(session->subtitleFiles().isEmpty());
        EXPECT_EQ(session->position(), 0);
        EXPECT_TRUE(session->presentation().isInline());
    }
    // Emptying the session doesn't erase the stored position, so the two seconds played are still
    // there.
    EXPECT_EQ(lastVideoPosition(defaults), 2);
}

TEST_F(VideoSessionLoad, RestoresTheLastVideoOnlyWhenItIsKnown)
{
    const Track film = track(QStringLiteral("Film.mp4"));
    EXPECT_EQ(session->restoreLastVideo({film}), std::nullopt);
    session->load(film, std::nullopt);
    player()->advance(3);
    session->savePosition();
    // The stored id is looked up in the given list, at any place in it; without a match, as with
    // the empty list below, nothing is restored.
    const auto restored = session->restoreLastVideo({track(QStringLiteral("Other.mp4")), film});
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->first, film);
    EXPECT_EQ(restored->second, 3);
    EXPECT_EQ(session->restoreLastVideo({}), std::nullopt);
    defaults.setString(QString::fromLatin1(defaults_keys::kLastMediaKind), QStringLiteral("music"));
    EXPECT_EQ(session->restoreLastVideo({film}), std::nullopt);
    defaults.setString(QString::fromLatin1(defaults_keys::kLastMediaKind), QStringLiteral("video"));
    defaults.remove(QString::fromLatin1(defaults_keys::kLastVideoPosition));
    EXPECT_EQ(session->restoreLastVideo({film})->second, 0);
}

TEST_F(VideoSessionLoad, PlayModeComesFromTheStoredValueOrTheOldSwitch)
{
    // A stored mode wins over the autoplay value, and a capital letter in it doesn't matter.
    // Without a mode, an autoplay value that isn't a boolean, here a text, gives Continuous.
    struct {
        std::optional<QString> mode;
        std::optional<QJsonValue> autoplay;
        VideoPlayMode expected;
    } const cases[] = {
        {QStringLiteral("shuffle"), QJsonValue(false), VideoPlayMode::Shuffle},
        {QStringLiteral("Single"), QJsonValue(false), VideoPlayMode::Single},
        {std::nullopt, QJsonValue(true), VideoPlayMode::Continuous},
        {std::nullopt, QJsonValue(QStringLiteral("no")), VideoPlayMode::Continuous},
        {std::nullopt, std::nullopt, VideoPlayMode::Continuous},
    };
    for (const auto& c : cases) {
        defaults.remove(QString::fromLatin1(video_keys::kPlayMode));
        defaults.remove(QString::fromLatin1(video_keys::kAutoplay));
        if (c.mode)
            defaults.setString(QString::fromLatin1(video_keys::kPlayMode), *c.mode);
        if (c.autoplay)
            defaults.setJson(QString::fromLatin1(video_keys::kAutoplay), *c.autoplay);
        // The mode is read when a session is made, so each round needs a new one after the
        // defaults change.
        makeSession();
        EXPECT_EQ(session->playMode(), c.expected);
    }
    session->setPlayMode(VideoPlayMode::Single);
    EXPECT_EQ(defaults.string(QString::fromLatin1(video_keys::kPlayMode)), QStringLiteral("single"));
}

TEST_F(VideoSessionLoad, TheEndOfAFileFollowsThePlayMode)
{
    const Track a = track(QStringLiteral("A.mp4"), QStringLiteral("show"));
    const Track b = track(QStringLiteral("B.mp4"), QStringLiteral("show"));
    session->setPlayMode(VideoPlayMode::Single);
    session->open(a, {}, std::nullopt);
    waitForListing();
    ASSERT_EQ(session->queue().count(), 2);
    player()->setDuration(5);
    // Six seconds run past the duration of 5, so the file ends and its time stays at 5. In Single
    // mode B.mp4 must not start, although it is next in the queue.
    player()->advance(6);
    QCoreApplication::processEvents();
    EXPECT_EQ(session->currentTrack(), a);
    EXPECT_FALSE(session->isPlaying());
    EXPECT_EQ(player()->currentTime(), 5);

    session->setPlayMode(VideoPlayMode::Continuous);
    // Playing an ended file starts it again from 0, which gives it a second end to reach, now in
    // Continuous mode.
    player()->play();
    ASSERT_EQ(player()->currentTime(), 0);
    player()->advance(6);
    runScheduled(0);
    ASSERT_EQ(session->currentTrack()->id, b.id);
    player()->setDuration(5);
    // B.mp4 is the last item, so its end must not wrap round to A.mp4.
    player()->advance(6);
    runScheduled(0);
    EXPECT_EQ(session->currentTrack()->id, b.id);
    EXPECT_EQ(positions[a.id], 5); // the end time is kept as its position
}

} // namespace
} // namespace varnel
