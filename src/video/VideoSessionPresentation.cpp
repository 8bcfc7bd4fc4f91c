// Where the picture is shown (inline, popped out, full screen) and the separate window's
// settings. Full screen is the separate window in the window manager's full-screen state:
// asking is showFullScreen(), hearing back is the window's state change; a window that is
// not full screen 1.5 s after the request is maximised over the screen's usable area instead.
// Leaving full screen puts the window back where it stood before, as not every window manager
// does.
#include "video/VideoSession.h"

#include "video/PopoutCloseDecision.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace varnel {
namespace {

// How long both directions of a full-screen request wait before performFullScreenToggle()'s timers
// look at the result.
constexpr int kFullScreenCheckMs = 1500;
// Stands in for the screen size in fitWindowToVideo() when the window reports no available
// geometry.
constexpr QSize kScreenWithoutScreen(1920, 1080);

} // namespace

// The attached window wins; the service is asked only when none is attached, so the result can be
// a window this session has no connections to yet, or null.
VideoWindow* VideoSession::findVideoWindow() const
{
    if (m_window)
        return m_window;
    return m_services.findVideoWindow ? m_services.findVideoWindow() : nullptr;
}

// The timer has the session as its context and dies with it. A schedule service gets only the call
// itself, which is why callers capture a QPointer and test it.
void VideoSession::schedule(int ms, std::function<void()> call)
{
    if (m_services.schedule)
        m_services.schedule(ms, std::move(call));
    else
        QTimer::singleShot(ms, this, std::move(call));
}

void VideoSession::setPresentation(const PlaybackPresentation& presentation)
{
    // An unchanged presentation emits nothing, so callers can apply events without checking the
    // current state first.
    if (presentation == m_presentation)
        return;
    m_presentation = presentation;
    emit changed();
}

void VideoSession::popOut()
{
    setPresentation(m_presentation.applying(PlaybackPresentation::Event::PopOut));
    if (m_services.openVideoWindow)
        m_services.openVideoWindow();
}

void VideoSession::popIn()
{
    VideoWindow* window = findVideoWindow();
    if (!window)
        return;
    switch (decidePopoutClose(window->isFullScreen(), m_presentation, m_isFullScreenTransitionInFlight)) {
    case PopoutCloseDecision::ExitFullScreenThenClose:
        // Leaving full screen ends later, in a window signal. The flag carries the wish to close
        // until finishFullScreenExit() consumes it, so it must be set before the toggle.
        m_pendingPopInAfterFullScreenExit = true;
        performFullScreenToggle();
        break;
    case PopoutCloseDecision::CloseNow:
        window->close();
        break;
    case PopoutCloseDecision::Ignore:
        break;
    }
}

void VideoSession::toggleFullScreen()
{
    if (m_isFullScreenTransitionInFlight)
        return;
    // This kind also covers a window merely maximised by fallbackCheck();
    // performFullScreenToggle() tells the two apart.
    if (m_presentation.kind() == PlaybackPresentation::Kind::FullScreen) {
        performFullScreenToggle();
        return;
    }
    setPresentation(m_presentation.applying(PlaybackPresentation::Event::EnterFullScreen));
    if (m_window) {
        performFullScreenToggle();
        return;
    }
    if (m_services.openVideoWindow)
        m_services.openVideoWindow();
    const QPointer<VideoSession> self(this);
    // A zero-delay call lets the newly requested window appear before it is looked up.
    schedule(0, [self] {
        if (!self)
            return;
        // The window never came: the picture stays where it was.
        if (!self->findVideoWindow()) {
            self->setPresentation(self->m_presentation.applying(PlaybackPresentation::Event::ExitFullScreen));
            return;
        }
        self->performFullScreenToggle();
    });
}

// Takes one of three ways: a window in real full screen is asked to return to normal, one
// maximised by fallbackCheck() gets its saved frame back, and any other is asked to go full
// screen.
void VideoSession::performFullScreenToggle()
{
    VideoWindow* window = findVideoWindow();
    if (!window)
        return;
    const QPointer<VideoSession> self(this);
    if (window->isFullScreen()) {
        m_isFullScreenTransitionInFlight = true;
        // Numbers the request so that an older timer can't act on a newer one: the timer of
        // request 4 does nothing once request 5 is made.
        const quint64 request = ++m_fullScreenRequest;
        window->showNormal();
        // An exit the window manager never reports must not block later requests.
        schedule(kFullScreenCheckMs, [self, request] {
            if (self && self->m_fullScreenRequest == request)
                self->m_isFullScreenTransitionInFlight = false;
        });
        return;
    }
    if (const std::optional<QRect> saved = std::exchange(m_frameBeforeManualMaximize, std::nullopt)) {
        const std::optional<QRect> screen = window->availableGeometry();
        const QRect frame = window->frame();
        // Allows a difference below 2 pixels: on a 1920 wide area, 1919 still counts as maximised
        // and 1918 does not. The saved frame is spent either way.
        if (screen && std::abs(frame.width() - screen->width()) < 2 && std::abs(frame.height() - screen->height()) < 2) {
            window->setFrame(*saved);
            applyKeepOnTop();
            // Called directly because this exit only moves the frame, with no full-screen state
            // change to report it. The frame is restored first, as finishing may close the window.
            finishFullScreenExit();
            return;
        }
    }
    const QRect frameBeforeRequest = window->frame();
    m_frameBeforeFullScreen = frameBeforeRequest;
    m_didEnterFullScreenSinceToggle = false;
    // Pinning and the forced aspect are lifted only on the window. The settings stay in the
    // session and are applied again when the transition ends or fails.
    window->setStaysOnTop(false);
    window->setForcedAspect(std::nullopt);
    window->raiseAndActivate();
    m_isFullScreenTransitionInFlight = true;
    const quint64 request = ++m_fullScreenRequest;
    window->showFullScreen();
    const QPointer<VideoWindow> requested(window);
    schedule(kFullScreenCheckMs, [self, requested, request, frameBeforeRequest] {
        if (self && requested && self->m_fullScreenRequest == request && requested == self->findVideoWindow())
            self->fallbackCheck(frameBeforeRequest);
    });
}

void VideoSession::fallbackCheck(QRect frameBeforeRequest)
{
    VideoWindow* window = findVideoWindow();
    if (!window || window->isFullScreen())
        return;
    if (m_isFullScreenTransitionInFlight) {
        // Not full screen and nothing heard: the window failed to enter.
        m_isFullScreenTransitionInFlight = false;
        fullScreenDidFailToEnter();
    }
    // The window did enter and has left again within the wait, so maximising it now would undo
    // that exit.
    if (m_didEnterFullScreenSinceToggle)
        return;
    const std::optional<QRect> screen = window->availableGeometry();
    if (!screen)
        return;
    // Saved after fullScreenDidFailToEnter(), which clears this field. The next toggle uses it to
    // recognise the maximised window and put it back.
    m_frameBeforeManualMaximize = frameBeforeRequest;
    m_frameBeforeFullScreen.reset();
    window->setFrame(*screen);
    applyKeepOnTop();
    setPresentation(m_presentation.applying(PlaybackPresentation::Event::EnterFullScreen));
}

void VideoSession::fullScreenTransitionDidEnd(bool entered)
{
    m_isFullScreenTransitionInFlight = false;
    if (entered) {
        m_didEnterFullScreenSinceToggle = true;
    } else {
        // Before the exit may close the window, so it opens there next time too.
        if (const std::optional<QRect> before = std::exchange(m_frameBeforeFullScreen, std::nullopt); before && m_window)
            m_window->setFrame(*before);
        finishFullScreenExit();
    }
    // finishFullScreenExit() may already have closed the window; the calls below do nothing once
    // m_window is null.
    m_frameBeforeManualMaximize.reset();
    applyKeepOnTop();
    applyAspectMode();
}

void VideoSession::finishFullScreenExit()
{
    if (std::exchange(m_pendingPopInAfterFullScreenExit, false)) {
        setPresentation(PlaybackPresentation::inlinePresentation());
        closeVideoWindow();
        return;
    }
    // Kept because the exit event replaces m_presentation, and with it where full screen was to
    // return to. Entered from inline, the window closes; entered from a popped-out window, it
    // stays.
    const PlaybackPresentation before = m_presentation;
    setPresentation(m_presentation.applying(PlaybackPresentation::Event::ExitFullScreen));
    // A window opened only for full screen goes away with it.
    if (before.kind() == PlaybackPresentation::Kind::FullScreen && before.returnTo() == PlaybackPresentation::Return::Inline)
        closeVideoWindow();
}

void VideoSession::fullScreenDidFailToEnter()
{
    setPresentation(m_presentation.applying(PlaybackPresentation::Event::ExitFullScreen));
    m_frameBeforeManualMaximize.reset();
    m_frameBeforeFullScreen.reset();
    applyKeepOnTop();
    applyAspectMode();
}

void VideoSession::attachWindow(VideoWindow* window)
{
    if (!window || window == m_window)
        return;
    // The old window's signals are cut first, so its closing can't reset the state of the new one.
    // Attaching the same window twice returns above and so never doubles the connections.
    if (m_window)
        m_window->disconnect(this);
    m_window = window;
    window->setOpacity(m_alphaPercent / 100.0);
    applyKeepOnTop();
    applyAspectMode();
    connect(window, &VideoWindow::fullScreenChanged, this, &VideoSession::fullScreenTransitionDidEnd);
    connect(window, &VideoWindow::closed, this, &VideoSession::videoWindowClosed);
}

void VideoSession::closeVideoWindow()
{
    if (VideoWindow* window = findVideoWindow())
        window->close();
}

void VideoSession::videoWindowClosed()
{
    // A closed window is only hidden; it is adopted again when it shows the picture next.
    if (m_window)
        m_window->disconnect(this);
    m_window = nullptr;
    // No transition end will be heard after the disconnect, so a flag left set would make
    // toggleFullScreen() ignore later requests.
    m_isFullScreenTransitionInFlight = false;
    m_pendingPopInAfterFullScreenExit = false;
    m_frameBeforeFullScreen.reset();
    setPresentation(m_presentation.applying(PlaybackPresentation::Event::PopoutWindowClosed));
    if (m_services.showNowPlaying)
        m_services.showNowPlaying();
}

void VideoSession::setAspectMode(VideoAspectMode mode)
{
    m_aspectMode = mode;
    applyAspectMode();
    emit changed();
}

void VideoSession::setPinned(bool pinned)
{
    m_isPinned = pinned;
    applyKeepOnTop();
    emit changed();
}

void VideoSession::setAlphaPercent(int percent)
{
    m_alphaPercent = percent;
    applyTransparency();
    emit changed();
}

void VideoSession::applyAspectMode()
{
    if (!m_window)
        return;
    // The forced ratio is lifted in full screen; fullScreenTransitionDidEnd() calls this again
    // after the exit to restore it.
    if (m_window->isFullScreen()) {
        m_window->setForcedAspect(std::nullopt);
        return;
    }
    const std::optional<double> ratio = forcedRatio(m_aspectMode);
    m_window->setForcedAspect(ratio);
    if (!ratio)
        return;
    const int width = m_window->contentSize().width();
    if (width <= 0)
        return;
    // The width is kept and the height follows: 1280 wide at a ratio of 1.6 gives 800.
    m_window->resizeContent(QSize(width, int(std::lround(width / *ratio))));
}

void VideoSession::applyKeepOnTop()
{
    // m_isPinned itself is untouched in full screen, so the pin returns with the next call after
    // leaving it.
    if (m_window)
        m_window->setStaysOnTop(m_isPinned && !m_window->isFullScreen());
}

void VideoSession::applyTransparency()
{
    if (m_window)
        m_window->setOpacity(m_alphaPercent / 100.0);
}

void VideoSession::fitWindowToVideo()
{
    if (!m_window || !m_naturalSize || m_naturalSize->width() <= 0 || m_naturalSize->height() <= 0)
        return;
    // Comes before the sizing below, because applying a mode may itself resize the content.
    setAspectMode(VideoAspectMode::Fit);
    const QSize screen = m_window->availableGeometry().value_or(QRect(QPoint(), kScreenWithoutScreen)).size();
    // The tighter side decides, and 1.0 prevents enlarging. On 1920×1080, a 3840×2160 video scales
    // by 0.475 to 1824×1026, while a 1280×720 one keeps its size.
    const double scale = std::min({0.95 * screen.width() / m_naturalSize->width(),
                                   0.95 * screen.height() / m_naturalSize->height(), 1.0});
    m_window->resizeContent(QSize(int(std::lround(m_naturalSize->width() * scale)),
                                  int(std::lround(m_naturalSize->height() * scale))));
}

} // namespace varnel
