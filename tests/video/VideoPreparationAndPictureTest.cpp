/*
 * Drives a video session through loads, preparations, picture checks and picture or volume
 * changes, with the test deciding when background work answers. The fixture collects the session's
 * requests in heldLookups, prepares and checks, and a test calls the stored callback to deliver
 * progress or a result. A file that needs preparing is first looked up among the stored copies and
 * prepared if none is found, while a native file plays directly. Answers may land after another
 * load or a stop, so several tests deliver them late and expect no effect.
 */
#include "SessionFixture.h"

#include <cmath>

namespace varnel {
namespace {

using test::SessionFixture;

class VideoPreparation : public SessionFixture {
protected:
    // Writes a file to disk and describes it as a Prepared result, which serves both as a stored
    // copy and as the answer to a preparation. Without withSubtitles, extractedSubtitles stays
    // unset.
    VideoPreparer::Prepared copy(const QString& name, bool withSubtitles = false)
    {
        VideoPreparer::Prepared prepared;
        prepared.media = dir.write(QStringLiteral("store/") + name, "x");
        if (withSubtitles)
            prepared.extractedSubtitles = dir.write(QStringLiteral("store/") + name + QStringLiteral(".srt"), "");
        return prepared;
    }
};

TEST_F(VideoPreparation, AStoredCopyPlaysAtOnce)
{
    const Track film = track(QStringLiteral("Film.mkv"));
    // Registered before the load, because the load is what triggers the lookup.
    cached[film.id] = copy(QStringLiteral("film.mp4"));
    session->load(film, std::nullopt);
    EXPECT_FALSE(session->isPreparing());
    EXPECT_TRUE(prepares.empty());
    EXPECT_EQ(player()->source(), cached[film.id].media);
}

// The stored copy is looked for off the main thread: until it answers, nothing plays and
// nothing is prepared, and an answer for a file no longer loaded (another load, a stop) is
// dropped.
TEST_F(VideoPreparation, TheStoredCopyPlaysWhenItsLookupAnswersUnlessTheLoadWasOvertaken)
{
    // Parks each lookup in heldLookups until the test calls it, instead of letting it answer
    // during the load.
    holdLookups = true;
    const Track film = track(QStringLiteral("Film.mkv"));
    cached[film.id] = copy(QStringLiteral("film.mp4"));
    session->load(film, 12.0);
    EXPECT_EQ(session->player(), nullptr);
    EXPECT_FALSE(session->isPreparing());
    ASSERT_EQ(heldLookups.size(), 1u);
    heldLookups[0]();
    ASSERT_NE(player(), nullptr);
    EXPECT_EQ(player()->source(), cached[film.id].media);
    // The start position given to load has to survive the wait and reach the new player as a
    // single seek.
    EXPECT_EQ(player()->seeks(), std::vector<double>{12});
    EXPECT_TRUE(prepares.empty());

    const Track other = track(QStringLiteral("Other.mp4"));
    session->load(film, std::nullopt);
    session->load(other, std::nullopt);
    // Index 1 is the film's second load: Other.mp4 plays natively and adds no lookup, so the
    // film's three loads hold indexes 0, 1 and 2.
    heldLookups[1]();
    EXPECT_EQ(player()->source(), other.id) << "the overtaken load's answer is dropped";

    session->load(film, std::nullopt);
    session->stop();
    heldLookups[2]();
    EXPECT_EQ(session->player(), nullptr) << "a stopped session plays nothing when the answer lands";
    EXPECT_TRUE(prepares.empty());
}

TEST_F(VideoPreparation, PreparesReportsProgressThenPlaysTheCopyWithItsSubtitles)
{
    const Track film = track(QStringLiteral("Film.mkv"));
    session->load(film, 42.0);
    EXPECT_TRUE(session->isPreparing());
    // -1 means no progress is known: either none has been reported yet, or nothing is being
    // prepared.
    EXPECT_EQ(session->prepareProgress(), -1);
    EXPECT_EQ(session->prepareStage(), VideoPrepareStage::Remux);
    EXPECT_EQ(session->player(), nullptr);
    ASSERT_EQ(prepares.size(), 1u);
    EXPECT_EQ(prepares[0].request.trackPath, film.id);
    // Left empty on a first preparation. The session forces a stage after a picture check has gone
    // badly.
    EXPECT_EQ(prepares[0].request.forcedStage, std::nullopt);
    prepares[0].request.progress(0.5);
    EXPECT_EQ(session->prepareProgress(), 0.5);

    const VideoPreparer::Prepared prepared = copy(QStringLiteral("film.mp4"), true);
    // The callback takes a result and an error, and the tests fill one and leave the other empty.
    prepares[0].done(prepared, std::nullopt);
    EXPECT_FALSE(session->isPreparing());
    EXPECT_EQ(player()->source(), prepared.media);
    EXPECT_EQ(player()->seeks(), std::vector<double>{42});
    // The subtitle list is filled in the background, so reading it earlier could find it still
    // empty.
    waitForListing();
    EXPECT_EQ(session->subtitleFiles(), QStringList{*prepared.extractedSubtitles});
    EXPECT_EQ(session->selectedSubtitle(), prepared.extractedSubtitles);
}

TEST_F(VideoPreparation, DropsTheResultOfAFileNoLongerLoaded)
{
    const Track film = track(QStringLiteral("Film.mkv"));
    session->load(film, std::nullopt);
    const Track other = track(QStringLiteral("Other.mp4"));
    session->load(other, std::nullopt);
    EXPECT_FALSE(session->isPreparing());
    // Progress is filtered as well as results; otherwise a playing native file would show 0.7.
    prepares[0].request.progress(0.7);
    EXPECT_EQ(session->prepareProgress(), -1);
    prepares[0].done(copy(QStringLiteral("film.mp4")), std::nullopt);
    EXPECT_EQ(player()->source(), other.id);

    // Loaded again meanwhile: only the newest preparation counts.
    session->load(film, std::nullopt);
    // Both loads name the same track, so comparing paths could not tell the old answer from the
    // new one. The native file added no preparation, which puts these two at indexes 1 and 2.
    session->load(film, std::nullopt);
    ASSERT_EQ(prepares.size(), 3u);
    prepares[1].done(std::nullopt, VideoPreparer::PrepareError{VideoPreparer::PrepareError::Kind::failed, "old"});
    EXPECT_EQ(session->problem(), std::nullopt);
    EXPECT_TRUE(session->isPreparing());
    prepares[2].done(std::nullopt, VideoPreparer::PrepareError{VideoPreparer::PrepareError::Kind::failed, "exit 1"});
    EXPECT_EQ(session->problem(), QStringLiteral("Couldn't prepare this video: exit 1"));
    EXPECT_FALSE(session->isPreparing());
    // A failed preparation leaves the video as the hub's current source.
    EXPECT_EQ(hub.core().source(), NowPlayingHubCore::Source::Video);
}

// Skipping through videos that need preparing leaves one conversion running, not one per
// video: each load lets go of the preparation it overtakes, and so does stop.
TEST_F(VideoPreparation, ALoadOrStopCancelsThePreparationItOvertakes)
{
    for (int episode = 1; episode <= 6; ++episode)
        session->load(track(QStringLiteral("Episode %1.mkv").arg(episode)), std::nullopt);
    ASSERT_EQ(prepares.size(), 6u);
    // Indexes 0 to 4 were each overtaken by the next load; index 5 belongs to the last one and
    // must keep running.
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_NE(prepares[i].request.cancellation, nullptr);
        EXPECT_TRUE(prepares[i].request.cancellation->isCancelled()) << i;
    }
    ASSERT_NE(prepares[5].request.cancellation, nullptr);
    EXPECT_FALSE(prepares[5].request.cancellation->isCancelled());

    // An overtaken preparation's cancelled answer changes nothing.
    prepares[4].done(std::nullopt, VideoPreparer::PrepareError{VideoPreparer::PrepareError::Kind::failed,
                                                                QStringLiteral("The operation was cancelled.")});
    EXPECT_EQ(session->problem(), std::nullopt);
    EXPECT_TRUE(session->isPreparing());

    session->load(track(QStringLiteral("Clip.mp4")), std::nullopt); // a native file
    // The overtaking load needs no preparation of its own, yet it still has to cancel the running
    // one.
    EXPECT_TRUE(prepares[5].request.cancellation->isCancelled());

    session->load(track(QStringLiteral("Episode 1.mkv")), std::nullopt);
    ASSERT_EQ(prepares.size(), 7u);
    session->stop();
    EXPECT_TRUE(prepares[6].request.cancellation->isCancelled());
}

TEST_F(VideoPreparation, AnUndecodablePictureWithoutFFmpegIsAProblem)
{
    // With no FFmpeg to convert the file, a failed check has to end in a problem message. Playback
    // stops but the player is kept.
    ffmpeg = false;
    session->load(track(QStringLiteral("Film.mp4")), std::nullopt);
    player()->advance(1);
    checks.back().done(false);
    EXPECT_TRUE(session->problem()->startsWith(QStringLiteral("This computer can't decode this file's video")));
    EXPECT_FALSE(session->isPlaying());
    EXPECT_NE(session->player(), nullptr);
}

TEST_F(VideoPreparation, AnUndecodablePictureIsConvertedOnceFromWhereItWas)
{
    const Track film = track(QStringLiteral("Film.mp4"));
    session->load(film, std::nullopt);
    // Position 5 has to be remembered before the player is dropped for the conversion, since the
    // copy's new player starts with a seek to it.
    player()->advance(5);
    checks.back().done(false);
    EXPECT_EQ(session->player(), nullptr);
    EXPECT_TRUE(session->isPreparing());
    EXPECT_EQ(session->prepareStage(), VideoPrepareStage::FullTranscode);
    ASSERT_EQ(prepares.size(), 1u);
    EXPECT_EQ(prepares[0].request.forcedStage, VideoPrepareStage::FullTranscode);

    prepares[0].done(copy(QStringLiteral("film.mp4")), std::nullopt);
    EXPECT_EQ(player()->seeks(), std::vector<double>{5});
    // The converted copy gets a picture check too. A second failure must become a problem, as
    // converting again could repeat without end.
    checks.back().done(false);
    EXPECT_EQ(session->problem(), QStringLiteral("Couldn't prepare this video: the converted copy's picture doesn't decode either."));
    EXPECT_EQ(prepares.size(), 1u);
}

TEST_F(VideoPreparation, NoAnswerConvertsOnlyFilesThatNeededPreparing)
{
    session->load(track(QStringLiteral("Sound only.mp4")), std::nullopt);
    // An empty answer is no verdict, unlike false. A native file, which may simply have no
    // picture, keeps playing.
    checks.back().done(std::nullopt);
    EXPECT_TRUE(prepares.empty());
    EXPECT_NE(session->player(), nullptr);

    const Track mkv = track(QStringLiteral("Film.mkv"));
    cached[mkv.id] = copy(QStringLiteral("film.mp4"));
    session->load(mkv, std::nullopt);
    const auto staleCheck = checks.front().done;
    // For a stored copy of a file that needed preparing, the same empty answer counts as a failure
    // and forces a full transcode.
    checks.back().done(std::nullopt);
    ASSERT_EQ(prepares.size(), 1u);
    EXPECT_EQ(prepares[0].request.forcedStage, VideoPrepareStage::FullTranscode);
    staleCheck(false); // the first file's late answer changes nothing
    EXPECT_EQ(prepares.size(), 1u);
}

class VideoPicture : public SessionFixture {};

TEST_F(VideoPicture, MapsPercentagesOntoTheBalance)
{
    // Each row pairs a setter with the field it should change. Neutral is 0 for brightness and 1
    // for contrast and saturation. Brightness follows a curve that keeps the sign: -50 gives -0.15
    // * 0.5^1.7, about -0.046, where a straight line would give -0.075. A saturation of 150 is
    // capped at 100, giving 1.7, and NAN falls back to neutral.
    struct {
        void (VideoSession::*set)(double);
        double percent;
        double media::PictureBalance::*field;
        double expected;
    } const cases[] = {
        {&VideoSession::setBrightness, 100, &media::PictureBalance::brightness, 0.15},
        {&VideoSession::setBrightness, -50, &media::PictureBalance::brightness, -0.15 * std::pow(0.5, 1.7)},
        {&VideoSession::setBrightness, 0, &media::PictureBalance::brightness, 0},
        {&VideoSession::setContrast, 100, &media::PictureBalance::contrast, 1.35},
        {&VideoSession::setSaturation, -100, &media::PictureBalance::saturation, 0.3},
        {&VideoSession::setSaturation, 150, &media::PictureBalance::saturation, 1.7},
        {&VideoSession::setSaturation, NAN, &media::PictureBalance::saturation, 1},
    };
    for (const auto& c : cases) {
        (session.get()->*c.set)(c.percent);
        EXPECT_NEAR(session->pictureBalance().*c.field, c.expected, 1e-4) << c.percent;
    }
}

TEST_F(VideoPicture, AdjustsOnlyOnceTheValuesLeaveNeutralAndCarriesThemOver)
{
    EXPECT_FALSE(session->hasPictureAdjustments());
    session->load(track(QStringLiteral("One.mp4")), std::nullopt);
    // Nothing is installed while the values are neutral; the smallest step away from neutral below
    // installs it on the player already in use.
    EXPECT_FALSE(session->isCompositionInstalled());
    session->setContrast(-1);
    EXPECT_TRUE(session->hasPictureAdjustments());
    EXPECT_TRUE(session->isCompositionInstalled());
    EXPECT_EQ(player()->pictureBalance(), session->pictureBalance());

    session->setBrightness(40);
    session->load(track(QStringLiteral("Two.mp4")), std::nullopt);
    // The second load must apply the stored balance to its player without any setter being called
    // again.
    EXPECT_TRUE(session->isCompositionInstalled());
    EXPECT_EQ(player()->pictureBalance(), session->pictureBalance());

    session->resetPictureAdjustments();
    EXPECT_FALSE(session->hasPictureAdjustments());
    EXPECT_TRUE(session->isCompositionInstalled()); // stays, now neutral
    EXPECT_EQ(player()->pictureBalance(), media::PictureBalance{});
}

TEST_F(VideoPicture, VolumeAboveOneBecomesTheTapsGain)
{
    session->load(track(QStringLiteral("One.mp4")), std::nullopt);
    // The stored volume is held between 0 and 1.5, and NAN becomes 1. The player gets at most 1.0,
    // and the part above that turns into decibels: 1.2 gives 20 * log10(1.2), about 1.58 dB.
    struct {
        double set;
        double stored;
        double playerVolume;
        double gainDb;
    } const cases[] = {{1.2, 1.2, 1.0, 20 * std::log10(1.2)}, {0.8, 0.8, 0.8, 0}, {2, 1.5, 1.0, 20 * std::log10(1.5)},
                       {-0.3, 0, 0, 0}, {NAN, 1.0, 1.0, 0}};
    // The rows run on one session, so going from 1.2 to 0.8 also shows that the gain returns to 0.
    for (const auto& c : cases) {
        session->setVideoVolume(c.set);
        EXPECT_EQ(session->videoVolume(), c.stored) << c.set;
        EXPECT_EQ(player()->volume(), c.playerVolume) << c.set;
        EXPECT_NEAR(equalizer.globalGainDb(), c.gainDb, 1e-9) << c.set;
    }
    session->setVideoVolume(1.3);
    session->load(track(QStringLiteral("Two.mp4")), std::nullopt);
    // The new player must receive the capped volume, not the stored 1.3.
    EXPECT_EQ(player()->volume(), 1.0);
}

} // namespace
} // namespace varnel
