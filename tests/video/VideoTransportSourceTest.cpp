/*
 * Tests the transport source through which playback controls reach the video session. Each test
 * changes the session or calls the source, then checks that the other side agrees on title, queue
 * position, play state, seeks or volume.
 */
#include "SessionFixture.h"

#include "video/VideoTransportSource.h"

namespace varnel {
namespace {

class VideoTransport : public test::SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        // The base SetUp must run first, since the source is built on the session it leaves ready.
        source = std::make_unique<VideoTransportSource>(*session);
    }
    std::unique_ptr<VideoTransportSource> source;
};

TEST_F(VideoTransport, NothingLoadedAnswersEmptyAndIgnoresCommands)
{
    EXPECT_EQ(source->title(), std::nullopt);
    EXPECT_EQ(source->subtitle(), std::nullopt);
    // Seeking counts as possible even with nothing loaded, so seek itself has to cope with there
    // being no player.
    EXPECT_TRUE(source->canSeek());
    EXPECT_FALSE(source->canPrevious());
    EXPECT_FALSE(source->canNext());
    source->togglePlayPause();
    source->seek(10);
    EXPECT_EQ(session->player(), nullptr);
}

TEST_F(VideoTransport, ReadsTheQueueAndFolderOfTheLoadedVideo)
{
    QList<Track> folder;
    for (int i = 1; i <= 7; ++i)
        folder.append(track(QStringLiteral("Day %1.mp4").arg(i), QStringLiteral("Holiday")));
    session->open(folder[2], {}, std::nullopt);
    EXPECT_EQ(source->title(), QStringLiteral("Day 3"));
    waitForListing();
    // The folder name is joined with the queue position. A file alone in its folder has no
    // position text, so further down the folder name stands by itself.
    EXPECT_EQ(source->subtitle(), QStringLiteral("Holiday \u2014 3 of 7"));
    EXPECT_TRUE(source->canPrevious());
    EXPECT_TRUE(source->canNext());
    EXPECT_TRUE(source->isPlaying());
    source->togglePlayPause();
    EXPECT_FALSE(source->isPlaying());

    session->playQueueItem(6);
    EXPECT_FALSE(source->canNext());
    source->next();
    EXPECT_EQ(session->currentTrack()->id, folder[6].id);
    session->playQueueItem(0);
    EXPECT_FALSE(source->canPrevious());

    const Track alone = track(QStringLiteral("Only.mp4"), QStringLiteral("Single"));
    session->open(alone, {}, std::nullopt);
    waitForListing();
    EXPECT_EQ(source->subtitle(), QStringLiteral("Single"));
    EXPECT_FALSE(source->canPrevious());
    EXPECT_FALSE(source->canNext());

    Track untitled = track(QStringLiteral("Untitled.mp4"), QStringLiteral("Single"));
    // An empty title is answered as no title, not as empty text.
    untitled.title.clear();
    session->load(untitled, std::nullopt);
    EXPECT_EQ(source->title(), std::nullopt);
}

TEST_F(VideoTransport, SeeksExactlyAndSharesTheVideoVolume)
{
    session->load(track(QStringLiteral("Film.mp4")), std::nullopt);
    source->seek(-4);
    source->seek(12.5);
    // The negative time was raised to 0, while 12.5 went through unrounded.
    EXPECT_EQ(player()->seeks(), (std::vector<double>{0, 12.5}));
    EXPECT_EQ(session->position(), 12.5);

    session->setVideoVolume(1.3);
    EXPECT_EQ(source->volume(), 1.3);
    source->setVolume(0.5);
    EXPECT_EQ(session->videoVolume(), 0.5);
    EXPECT_EQ(player()->volume(), 0.5);
}

} // namespace
} // namespace varnel
