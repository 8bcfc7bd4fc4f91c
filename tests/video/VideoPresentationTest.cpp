#include "SessionFixture.h"

namespace varnel {
namespace {

using test::FakeVideoWindow;
using Kind = PlaybackPresentation::Kind;
using Return = PlaybackPresentation::Return;

class VideoPresentation : public test::SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        window = std::make_unique<FakeVideoWindow>();
        QObject::connect(window.get(), &FakeVideoWindow::closed, [this] { openedWindow = nullptr; });
    }
    // The shell opens the window on request (and the window hands itself to the session).
    void windowOpensOnRequest() { openedWindow = window.get(); }

    std::unique_ptr<FakeVideoWindow> window;
};

TEST_F(VideoPresentation, FullScreenFromInlineOpensTheWindowAndClosesItOnExit)
{
    windowOpensOnRequest();
    session->toggleFullScreen();
    EXPECT_EQ(session->presentation(), PlaybackPresentation::fullScreen(Return::Inline));
    EXPECT_EQ(windowOpens, 1);
    runScheduled(0); // the request waits one turn for the window to open
    EXPECT_EQ(window->fullScreenRequests, 1);
    EXPECT_TRUE(session->isFullScreenTransitionInFlight());
    window->enterFullScreen();
    EXPECT_FALSE(session->isFullScreenTransitionInFlight());
    runScheduled(1500); // the check finds full screen: nothing

    session->toggleFullScreen();
    EXPECT_EQ(window->normalRequests, 1);
    window->leaveFullScreen();
    EXPECT_TRUE(session->presentation().isInline());
    EXPECT_EQ(window->closes, 1);
}

TEST_F(VideoPresentation, ADeferredRequestThatFindsNoWindowStaysInline)
{
    session->toggleFullScreen();
    ASSERT_EQ(session->presentation().kind(), Kind::FullScreen);
    runScheduled(0);
    EXPECT_TRUE(session->presentation().isInline());
}

TEST_F(VideoPresentation, AWindowThatNeverEntersIsMaximisedThenRestored)
{
    session->attachWindow(window.get());
    openedWindow = window.get();
    session->popOut();
    const QRect before = window->currentFrame;
    session->toggleFullScreen();
    EXPECT_EQ(session->presentation(), PlaybackPresentation::fullScreen(Return::PoppedOut));
    runScheduled(1500);
    EXPECT_FALSE(session->isFullScreenTransitionInFlight());
    EXPECT_EQ(window->currentFrame, QRect(0, 0, 1440, 875));
    EXPECT_EQ(session->presentation(), PlaybackPresentation::fullScreen(Return::PoppedOut));

    // The second toggle restores the frame and goes back to the separate window.
    session->toggleFullScreen();
    EXPECT_EQ(window->currentFrame, before);
    EXPECT_EQ(session->presentation(), PlaybackPresentation::poppedOut());
    EXPECT_EQ(window->closes, 0);
}

// A window manager that leaves the window at the full screen's size: leaving full screen puts
// it back where it stood, every time.
TEST_F(VideoPresentation, LeavingFullScreenPutsTheWindowBackWhereItStood)
{
    session->attachWindow(window.get());
    openedWindow = window.get();
    session->popOut();
    const QRect before(200, 150, 960, 580);
    window->currentFrame = before;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        session->toggleFullScreen();
        window->currentFrame = QRect(0, 0, 1440, 900);
        window->enterFullScreen();
        session->toggleFullScreen();
        window->leaveFullScreen();
        EXPECT_EQ(window->currentFrame, before);
        EXPECT_EQ(session->presentation(), PlaybackPresentation::poppedOut());
    }

    // Full screen entered and left with the window manager's own control: the frame is its.
    window->currentFrame = QRect(0, 0, 1440, 900);
    window->enterFullScreen();
    window->leaveFullScreen();
    EXPECT_EQ(window->currentFrame, QRect(0, 0, 1440, 900));
}

TEST_F(VideoPresentation, AnUnseenExitClearsTheFlagAfterTheCheck)
{
    session->attachWindow(window.get());
    openedWindow = window.get();
    session->popOut();
    window->fullScreen = true; // entered with the window manager's own control
    session->toggleFullScreen();
    EXPECT_EQ(window->normalRequests, 1);
    EXPECT_TRUE(session->isFullScreenTransitionInFlight());
    session->toggleFullScreen(); // dropped while in flight
    EXPECT_EQ(window->normalRequests, 1);
    runScheduled(1500);
    EXPECT_FALSE(session->isFullScreenTransitionInFlight());
}

TEST_F(VideoPresentation, PoppingInFromFullScreenLeavesItFirst)
{
    session->attachWindow(window.get());
    openedWindow = window.get();
    session->popOut();
    session->toggleFullScreen();
    window->enterFullScreen();
    session->popIn();
    EXPECT_TRUE(session->pendingPopInAfterFullScreenExit());
    EXPECT_EQ(window->normalRequests, 1);
    EXPECT_EQ(window->closes, 0);
    window->leaveFullScreen();
    EXPECT_TRUE(session->presentation().isInline());
    EXPECT_EQ(window->closes, 1);
    EXPECT_EQ(nowPlayingShown, 1);

    // From the separate window, popping in closes it at once.
    openedWindow = window.get();
    session->popOut();
    session->popIn();
    EXPECT_EQ(window->closes, 2);
    EXPECT_TRUE(session->presentation().isInline());
}

TEST_F(VideoPresentation, WindowSettingsFollowTheSession)
{
    session->setPinned(true);
    session->setAlphaPercent(60);
    session->setAspectMode(VideoAspectMode::Wide);
    window->content = QSize(800, 600);
    session->attachWindow(window.get());
    EXPECT_TRUE(window->onTop);
    EXPECT_DOUBLE_EQ(window->opacity, 0.6);
    EXPECT_EQ(window->aspect, 16.0 / 9.0);
    EXPECT_EQ(window->content, QSize(800, 450));

    session->setAspectMode(VideoAspectMode::Classic);
    EXPECT_EQ(window->content, QSize(800, 600));
    session->setAspectMode(VideoAspectMode::Stretch);
    EXPECT_EQ(window->aspect, std::nullopt);

    // In full screen: never on top, no forced shape.
    window->fullScreen = true;
    session->setPinned(true);
    EXPECT_FALSE(window->onTop);
}

TEST_F(VideoPresentation, FitsTheWindowToTheVideoWithinTheScreen)
{
    session->attachWindow(window.get());
    session->fitWindowToVideo(); // no picture size yet: nothing
    EXPECT_EQ(window->content, QSize(640, 360));
    session->load(track(QStringLiteral("Big.mp4")), std::nullopt);
    session->setAspectMode(VideoAspectMode::Wide);
    player()->setNaturalSize(QSize(3840, 2160));
    session->fitWindowToVideo();
    EXPECT_EQ(session->aspectMode(), VideoAspectMode::Fit);
    EXPECT_EQ(window->content, QSize(1368, 770));

    player()->setNaturalSize(QSize(320, 240));
    session->fitWindowToVideo();
    EXPECT_EQ(window->content, QSize(320, 240)); // never enlarged
}

TEST_F(VideoPresentation, StopPutsThePictureBackAndClosesTheWindow)
{
    session->attachWindow(window.get());
    openedWindow = window.get();
    session->load(track(QStringLiteral("Film.mp4")), std::nullopt);
    session->popOut();
    EXPECT_EQ(session->presentation(), PlaybackPresentation::poppedOut());
    session->stop();
    EXPECT_TRUE(session->presentation().isInline());
    EXPECT_EQ(window->closes, 1);
}

} // namespace
} // namespace varnel
