/*
 * Runs the adapter against a test session and checks that it mirrors the session's state, passes
 * queue choices back to it and builds widgets bound to its player. The adapter takes the session,
 * the controls and the hub from the fixture, so a change made through the session must show in the
 * adapter and the other way round. The widget tests find the parts by type inside the created
 * picture.
 */
#include "app/NowPlayingVideoAdapter.h"
#include "video/InlineVideoKeyMonitor.h"
#include "video/SessionFixture.h"
#include "video/VideoControls.h"
#include "video/VideoControlsSession.h"
#include "video/VideoSubtitleLine.h"
#include "video/VideoSurface.h"
#include "video/VideoThumbnail.h"

#include "support/TestTools.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace varnel {
namespace {

class NowPlayingVideoAdapterTest : public test::SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        // The controls take the session by reference, so the base set-up has to run first.
        controls = std::make_unique<SessionVideoControls>(*session);
    }
    std::unique_ptr<SessionVideoControls> controls;
};

TEST_F(NowPlayingVideoAdapterTest, ShowsTheSessionsVideoAndQueueAndFollowsItsChanges)
{
    NowPlayingVideoAdapter adapter(*session, *controls, hub);
    EXPECT_FALSE(adapter.hasPlayer());
    // The spy is attached before the video is opened, so the signals sent during opening are
    // counted.
    QSignalSpy changed(&adapter, &NowPlayingVideoSource::changed);

    const Track one = track(QStringLiteral("One.mp4"), QStringLiteral("films"));
    const Track two = track(QStringLiteral("Two.mp4"), QStringLiteral("films"));
    session->open(one, {one, two}, std::nullopt);
    waitForListing();

    EXPECT_GT(changed.count(), 0);
    EXPECT_TRUE(adapter.hasPlayer());
    EXPECT_TRUE(adapter.isPlaying());
    EXPECT_EQ(adapter.title(), QStringLiteral("One"));
    EXPECT_EQ(adapter.queue().items.size(), 2u);
    EXPECT_EQ(adapter.queue().items.size(), session->queue().items.size());
    EXPECT_EQ(adapter.problem(), std::nullopt);

    // Queue positions count from zero, so 1 is the second video. The session is checked as well as
    // the adapter, to show that the choice reached it.
    adapter.playQueueItem(1);
    EXPECT_EQ(session->currentTrack()->id, two.id);
    EXPECT_EQ(adapter.title(), QStringLiteral("Two"));
}

TEST_F(NowPlayingVideoAdapterTest, ItsViewsShowTheSessionsOwnPlayer)
{
    NowPlayingVideoAdapter adapter(*session, *controls, hub);
    QWidget parent;
    // The picture carries its controls row and the key monitor.
    QWidget* picture = adapter.createSurface(&parent);
    ASSERT_NE(picture, nullptr);
    EXPECT_NE(picture->findChild<VideoSurface*>(), nullptr);
    EXPECT_NE(picture->findChild<VideoControls*>(), nullptr);
    EXPECT_NE(picture->findChild<InlineVideoKeyMonitor*>(), nullptr);

    int clicks = 0;
    // The cast gives null if the adapter returns another kind of widget, and the assertion below
    // stops the test before it is used.
    auto* thumbnail = qobject_cast<VideoThumbnail*>(adapter.createThumbnail([&] { ++clicks; }, &parent));
    ASSERT_NE(thumbnail, nullptr);
    parent.show();
    EXPECT_FALSE(thumbnail->hasPlayer());

    // Each start makes a new player: the thumbnail moves to it.
    session->load(track(QStringLiteral("One.mp4")), std::nullopt);
    EXPECT_TRUE(thumbnail->hasPlayer());
    session->load(track(QStringLiteral("Two.mp4")), std::nullopt);
    EXPECT_TRUE(thumbnail->hasPlayer());
    session->stop();

    // The click comes after the session has stopped, so the callback is checked without a video
    // playing.
    thumbnail->click();
    EXPECT_EQ(clicks, 1);
}

// The picture inside the main window shows the cue line the separate window shows.
TEST_F(NowPlayingVideoAdapterTest, ThePictureShowsTheSubtitleLine)
{
    NowPlayingVideoAdapter adapter(*session, *controls, hub);
    QWidget parent;
    QWidget* picture = adapter.createSurface(&parent);
    picture->resize(640, 360);
    parent.show();
    // The subtitle file shares the base name of One.mp4 and is written before the load, so it is
    // there when the session looks for subtitles.
    dir.write(QStringLiteral("One.srt"), "1\n00:00:00,000 --> 00:00:05,000\nInside the main window\n");
    session->load(track(QStringLiteral("One.mp4")), std::nullopt);
    // The cues may arrive after load() has returned; moving the clock before they are there could
    // leave the line empty.
    ASSERT_TRUE(test::waitFor([&] { return !session->cues().isEmpty(); }));
    // A quarter of a second lies inside the cue's range of 0 to 5 s.
    player()->advance(0.25);

    auto* cue = picture->findChild<VideoSubtitleLine*>();
    ASSERT_NE(cue, nullptr);
    EXPECT_EQ(cue->text(), QStringLiteral("Inside the main window"));
    // A child widget counts as visible only when its parents are shown, which is why the parent
    // was shown earlier.
    EXPECT_TRUE(cue->isVisible());
}

} // namespace
} // namespace varnel
