/*
 * Shows a video session in a window of its own, with one page for each state the session can be
 * in. The session's change signal picks the page, and the session commands the window through
 * Handle, which it receives when the window is shown. Moves and resizes are gathered into one
 * queued settle that holds a forced shape and records the last normal geometry; leaving maximised
 * or full screen returns to that record. Keys, double clicks and wheel turns become decisions that
 * act on the session, but decide nothing while the picture is inline.
 */
#include "video/VideoPlayerWindow.h"

#include "sharedui/OlvexBackdrop.h"
#include "video/HoverRevealedControls.h"
#include "video/VideoControlsSession.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"
#include "sharedui/OlvexWindowFit.h"
#include "sharedui/OlvexWindowManagerState.h"
#include "sharedui/OlvexWrappedText.h"
#include "video/VideoKeyMonitor.h"
#include "video/VideoSession.h"
#include "video/VideoSubtitleLine.h"
#include "video/VideoSurface.h"
#include "video/VideoWindow.h"

#include <QAction>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace varnel {
namespace {

constexpr QSize kMinimumContent(640, 360);

// A state screen: the symbol, what `extra` shows, and `text` whole over the lines it needs.
QWidget* statePage(const QString& symbol, int symbolSize, const QColor& tint, olvex::OlvexWrappedText* text, int spacing,
                   QWidget* extra = nullptr)
{
    auto* page = new olvex::OlvexBackdrop;
    auto* column = new QVBoxLayout(page);
    column->setSpacing(spacing);
    // Equal stretches above and below keep the content centred in the page at any height.
    column->addStretch();
    if (!symbol.isEmpty()) {
        auto* icon = new QLabel;
        icon->setPixmap(QPixmap::fromImage(olvex::OlvexIcons::render(symbol, QSizeF(symbolSize, symbolSize), tint)));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
    }
    if (extra)
        column->addWidget(extra, 0, Qt::AlignHCenter);
    text->setAlignment(Qt::AlignCenter);
    olvex::setTextColor(text, olvex::OlvexTheme::textSecondary(page));
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

olvex::OlvexWrappedText* wrappedText(const QString& text = {})
{
    auto* label = new olvex::OlvexWrappedText;
    label->setText(text);
    return label;
}

} // namespace

// The window as the session sees it.
class VideoPlayerWindow::Handle final : public VideoWindow {
public:
    // Only stores the reference, so it can be made while the window is still being constructed.
    // The window owns the handle, which therefore can't outlast it.
    explicit Handle(VideoPlayerWindow& window)
        : m_window(window)
    {
    }

    bool isFullScreen() const override { return m_window.isFullScreen(); }
    void showFullScreen() override { m_window.showFullScreen(); }
    void showNormal() override { m_window.showNormal(); }
    void close() override { m_window.close(); }
    void raiseAndActivate() override
    {
        m_window.raise();
        m_window.activateWindow();
    }
    QRect frame() const override
    {
        // Called for its side effect: it remembers the frame's present margins, which are needed
        // later when the window has none to show.
        m_window.frameMarginsSeen();
        return m_window.frameGeometry();
    }
    void setFrame(const QRect& frame) override { m_window.placeFrame(frame); }
    std::optional<QRect> availableGeometry() const override
    {
        QScreen* screen = m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
        return screen ? std::optional(screen->availableGeometry()) : std::nullopt;
    }
    void setStaysOnTop(bool onTop) override
    {
        // A widget has no QWindow until its native window exists, and windowHandle() would be
        // null.
        m_window.winId(); // makes the QWindow
        // The flag is set on the QWindow, since QWidget::setWindowFlags would hide the window. An
        // unchanged flag is left alone.
        if (QWindow* window = m_window.windowHandle(); window && bool(window->flags() & Qt::WindowStaysOnTopHint) != onTop)
            window->setFlag(Qt::WindowStaysOnTopHint, onTop);
    }
    void setOpacity(double opacity) override { m_window.setWindowOpacity(opacity); }
    // Only stores the ratio; the next resizeContent or settle brings the window to it.
    void setForcedAspect(std::optional<double> ratio) override { forcedAspect = ratio; }
    // While the window is maximised or full screen this is the size it will return to, not the one
    // on the screen.
    QSize contentSize() const override { return m_window.normalContentSize(); }
    void resizeContent(const QSize& size) override { m_window.resizeContent(size); }

    void announce(bool fullScreen) { emit fullScreenChanged(fullScreen); }
    void announceClosed() { emit closed(); }

    std::optional<double> forcedAspect;

private:
    VideoPlayerWindow& m_window;
};

VideoPlayerWindow::VideoPlayerWindow(VideoSession& session, std::function<QWidget*()> makeControls, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_session(session)
    , m_actions(new SessionVideoControls(session, this))
    , m_handle(std::make_unique<Handle>(*this))
{
    setObjectName(QString::fromLatin1(kIdentifier));
    setMinimumSize(kMinimumContent);
    resize(960, 540);
    setFocusPolicy(Qt::StrongFocus);

    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);

    m_inlinePage = statePage(olvex::OlvexSymbol("rectangle.inset.filled"), 32, olvex::OlvexTheme::accent(this),
                             wrappedText(QStringLiteral("Video is in Now Playing")), 10);

    m_picturePage = new QWidget;
    auto* stack = new QGridLayout(m_picturePage);
    stack->setContentsMargins(0, 0, 0, 0);
    m_surface = new VideoSurface(session, VideoSurfaceRole::Popout);
    stack->addWidget(m_surface, 0, 0);

    m_progress = new QProgressBar;
    m_progress->setFixedWidth(260);
    m_progress->setTextVisible(false);
    // Thousandths, so the bar moves in finer steps than the whole percent in the text.
    m_progress->setRange(0, 1000);
    auto* preparingBox = new QWidget;
    auto* preparingColumn = new QVBoxLayout(preparingBox);
    preparingColumn->setSpacing(14);
    m_preparingText = wrappedText();
    preparingColumn->addWidget(m_progress, 0, Qt::AlignHCenter);
    olvex::OlvexWrappedText* caption =
        wrappedText(QStringLiteral("First play converts the container through ffmpeg; afterwards it's cached and instant."));
    caption->setMaximumWidth(380);
    m_preparingPage = statePage({}, 0, {}, m_preparingText, 14, preparingBox);
    caption->setAlignment(Qt::AlignCenter);
    // Without a symbol the column holds a stretch, the progress box, the text and a stretch, at 0
    // to 3. Inserting at 3 puts the caption under the text and before the last stretch; another
    // item in statePage would shift this.
    static_cast<QVBoxLayout*>(m_preparingPage->layout())->insertWidget(3, caption, 0, Qt::AlignHCenter);

    m_problemText = wrappedText();
    m_problemText->setMaximumWidth(420);
    m_problemPage = statePage(olvex::OlvexSymbol("exclamationmark.triangle"), 36, olvex::OlvexTheme::warning(this),
                              m_problemText, 12);
    m_emptyPage = statePage(olvex::OlvexSymbol("film"), 40, olvex::OlvexTheme::accent(this),
                            wrappedText(QStringLiteral("Pick a video in Library → Folders")), 12);

    if (makeControls) {
        // The overlay takes the picture page in and then stands in for it, so the stack, refresh
        // and pictureContains all compare with the overlay. m_surface stays inside and is still
        // what hit tests measure.
        m_overlay = new HoverRevealedControls(m_picturePage, makeControls());
        m_picturePage = m_overlay;
    }
    // Made after the swap, so it is given the page that is really shown.
    m_cue = new VideoSubtitleLine(session, m_picturePage);
    for (QWidget* page : {m_inlinePage, m_picturePage, m_preparingPage, m_problemPage, m_emptyPage})
        m_pages->addWidget(page);

    // F11, the Player menu's "Full Screen Video" key, works here too: the main window's menu
    // hears keys only while the main window is active.
    auto* fullScreen = new QAction(this);
    fullScreen->setObjectName(QStringLiteral("video-full-screen-key"));
    fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    fullScreen->setShortcutContext(Qt::WindowShortcut);
    connect(fullScreen, &QAction::triggered, this, [this] { m_actions->toggleFullScreen(); });
    addAction(fullScreen);

    connect(&m_session, &VideoSession::changed, this, &VideoPlayerWindow::refresh);
    // Needs every page and text label to exist, so it comes last.
    refresh();
}

// Defined here, where Handle is a complete type, as the unique_ptr must be able to delete it.
VideoPlayerWindow::~VideoPlayerWindow() = default;

VideoWindow& VideoPlayerWindow::handle()
{
    return *m_handle;
}

QString VideoPlayerWindow::preparingLine(VideoPrepareStage stage, const QString& title, double progress)
{
    const QString start = VideoPrepareStages::label(stage) + QStringLiteral(" \u201C") + title;
    // Written as a negation so that NaN counts as unknown too, not just negative values. The line
    // then ends in an ellipsis instead of a percentage.
    if (!(progress >= 0))
        return start + QStringLiteral("\u201D\u2026");
    // Cut off, not rounded: 0.426 reads 42% and 0.999 reads 99%, so 100% appears only at the end.
    // Progress above 1 is held at 100%.
    const auto percent = static_cast<long long>(std::min(progress, 1.0) * 100);
    return start + QStringLiteral("\u201D \u2014 ") + QString::number(percent) + u'%';
}

// Picks the page by the first state that holds: inline, a player, preparing, a problem, else
// empty. A problem reported while a player exists is thus not shown. Page texts are set before the
// page is brought forward.
void VideoPlayerWindow::refresh()
{
    setWindowTitle(m_session.title().isEmpty() ? QString::fromUtf8(kUntitled) : m_session.title());
    QWidget* page = m_emptyPage;
    if (m_session.presentation().isInline()) {
        page = m_inlinePage;
    } else if (m_session.player()) {
        page = m_picturePage;
    } else if (m_session.isPreparing()) {
        page = m_preparingPage;
        const double progress = m_session.prepareProgress();
        m_progress->setRange(0, progress >= 0 ? 1000 : 0); // no range: busy
        // The value is set only when progress is known, after the range has been restored: 0.426
        // puts the bar at 426.
        if (progress >= 0)
            m_progress->setValue(int(std::lround(std::min(progress, 1.0) * 1000)));
        m_preparingText->setText(preparingLine(m_session.prepareStage(), m_session.title(), progress));
    } else if (m_session.problem()) {
        page = m_problemPage;
        m_problemText->setText(*m_session.problem());
    }
    m_pages->setCurrentWidget(page);
}

void VideoPlayerWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_session.presentation().isInline()) {
        // Never open while the picture is inline.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        // The session is not given a window that is about to close. The close is queued so that
        // the show in progress ends first.
        return;
    }
    // Runs at every show, so the session may be handed the same handle again.
    m_session.attachWindow(m_handle.get());
    setFocus();
}

void VideoPlayerWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous()) // a minimised window is hidden by the system, not closed
        m_handle->announceClosed();
}

void VideoPlayerWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Back from maximised or full screen, by the window manager or at our request: the window
    // returns to where it stood (a window manager may leave that to the window) before the
    // session hears of it and brings the size to a forced shape.
    constexpr Qt::WindowStates held = Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;
    const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    // Restores only when no held state is left: going from full screen to maximised keeps the
    // window manager's size. The record is the content's place while placeFrame takes a whole
    // frame, hence the added margins.
    if ((before & held) && !(windowState() & held) && m_normalGeometry.isValid())
        placeFrame(m_normalGeometry.marginsAdded(frameMarginsSeen()));
    const bool fullScreen = isFullScreen();
    // Minimising and maximising arrive as state changes too; the session hears only of a real
    // change of full screen.
    if (fullScreen != m_wasFullScreen) {
        m_wasFullScreen = fullScreen;
        m_handle->announce(fullScreen);
    }
}

// Finds the size of the given ratio nearest to `width` that fits the room. For 1600 at 16:9 in a
// room of 1280 × 700, the height allows floor(1244.4) = 1244, which gives 1244 × 700. Feeding 1244
// back in gives the same size, which is what lets settleGeometry come to rest.
QSize VideoPlayerWindow::forcedShape(int width, double ratio, QSize room, QSize minimum)
{
    int across = width;
    // An empty room means that no screen is known, and then only the minimum applies.
    if (!room.isEmpty()) {
        // Rounded down, so the height that follows fits too.
        across = std::min({across, room.width(), int(std::floor(room.height() * ratio))});
    }
    // The minimum comes last and so wins over a room that is too small. It is rounded up to keep
    // the height from falling short: a width of 500 at 4:3 with a 640 × 360 minimum becomes 640 ×
    // 480.
    across = std::max({across, minimum.width(), int(std::ceil(minimum.height() * ratio))});
    return {across, int(std::lround(across / ratio))};
}

QSize VideoPlayerWindow::roomOnScreen() const
{
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shown)
        return {};
    // Room for the content alone: the frame has to fit on the screen as well.
    return shown->availableGeometry().size().shrunkBy(frameMarginsSeen());
}

QMargins VideoPlayerWindow::frameMarginsSeen() const
{
    const QMargins margins = olvex::frameMargins(*this);
    // A maximised or full screen window may have no frame or a different one, and null margins say
    // nothing yet. In those cases the last margins seen in the normal state are kept and returned.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) && !margins.isNull())
        m_frameMargins = margins;
    return m_frameMargins;
}

bool VideoPlayerWindow::isHeldByWindowManager() const
{
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return true;
    if (olvex::maximisedAxes(*this))
        return true; // maximised along one axis alone, which Qt shows as no state
    // The size may arrive before the state does, so a window as large as the whole screen, or
    // filling the available area with its frame, already counts as held.
    const QScreen* shown = screen();
    return shown
        && (size() == shown->geometry().size() || size().grownBy(frameMarginsSeen()) == shown->availableGeometry().size());
}

QSize VideoPlayerWindow::normalContentSize() const
{
    // If the window is held before any normal geometry was recorded, the current size has to do.
    return isHeldByWindowManager() && m_normalGeometry.isValid() ? m_normalGeometry.size() : size();
}

void VideoPlayerWindow::placeFrame(const QRect& frame)
{
    // `frame` includes the title bar and borders, but setGeometry takes the content: with a top
    // margin of 30, a frame at y = 100 puts the content at y = 130. The minimum is grown likewise
    // to compare as a frame.
    const QMargins margins = frameMarginsSeen();
    QRect placed = frame;
    if (const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen())
        placed = olvex::fittedFrame(frame, shown->availableGeometry(), minimumSize().grownBy(margins));
    // The content's place: a move would take the frame as the window has it just now.
    setGeometry(placed.marginsRemoved(margins));
}

void VideoPlayerWindow::resizeContent(QSize content)
{
    content = content.expandedTo(kMinimumContent);
    // The forced shape goes by width and ignores the height asked for: 960 × 900 at 16:9 becomes
    // 960 × 540 where the screen has room.
    if (m_handle->forcedAspect)
        content = forcedShape(content.width(), *m_handle->forcedAspect, roomOnScreen(), minimumSize());
    if (isHeldByWindowManager()) {
        // Never undoes the window manager's state: the size waits for the window's return.
        if (m_normalGeometry.isValid())
            m_normalGeometry.setSize(content);
        return;
    }
    // WA_Moved tells whether the window was ever given a position. A hidden window without one
    // gets only its size here.
    if (!isVisible() && !testAttribute(Qt::WA_Moved)) {
        olvex::fitWindowToScreen(*this, content); // the window manager places a new window
        return;
    }
    // The frame's top left corner stays put and the window grows to the right and down, unless
    // placeFrame has to shift it to fit the screen.
    const QMargins margins = frameMarginsSeen();
    placeFrame(QRect(geometry().topLeft() - QPoint(margins.left(), margins.top()), content.grownBy(margins)));
}

void VideoPlayerWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scheduleSettle();
}

void VideoPlayerWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    scheduleSettle();
}

void VideoPlayerWindow::scheduleSettle()
{
    // Sets the flag and reads its old value in one go, so a burst of move and resize events queues
    // a single settle.
    if (std::exchange(m_settlePending, true))
        return;
    QMetaObject::invokeMethod(this, &VideoPlayerWindow::settleGeometry, Qt::QueuedConnection);
}

void VideoPlayerWindow::settleGeometry()
{
    // Cleared before any resizing: the resize event caused below must be able to queue the next
    // settle, which would otherwise be lost.
    m_settlePending = false;
    // A maximise or full screen of the window manager is never undone, whichever it announces
    // first, its state or its size.
    if (!isVisible() || isHeldByWindowManager())
        return;
    // Hold the forced picture shape however the window was resized (a frame drag, the window
    // manager): height follows width, within the screen. The shape is a fixed point, so the
    // resize it causes changes nothing more.
    if (m_handle->forcedAspect) {
        if (const QSize shape = forcedShape(width(), *m_handle->forcedAspect, roomOnScreen(), minimumSize()); shape != size()) {
            resizeContent(shape);
            return; // settles again once the new size is delivered
        }
    }
    // Reached only by a visible window that isn't held and already has its forced shape, so the
    // record never contains a maximised or passing size.
    m_normalGeometry = geometry();
}

bool VideoPlayerWindow::pictureContains(const QPoint& point) const
{
    // The surface keeps its rectangle while another page covers it, so the page in front is
    // checked as well.
    return m_pages->currentWidget() == m_picturePage && m_surface->rect().contains(m_surface->mapFrom(this, point));
}

bool VideoPlayerWindow::controlsContain(const QPoint& point) const
{
    // A window made without controls has no overlay, and no point then lies on them.
    return m_overlay && m_overlay->controlsHitTest(m_overlay->mapFrom(this, QPointF(point)));
}

void VideoPlayerWindow::keyPressEvent(QKeyEvent* event)
{
    // Full screen is read from the session's presentation, not from the window's state, so Escape
    // follows what the session holds to be true.
    const bool fullScreen = m_session.presentation().kind() == PlaybackPresentation::Kind::FullScreen;
    const auto decision = m_session.presentation().isInline()
        ? VideoKeyMonitor::Decision::none()
        : VideoKeyMonitor::keyDecision(VideoKeyMonitor::keyCodeOf(event->nativeScanCode(), event->key()),
                                       VideoKeyMonitor::modifiersOf(event->modifiers()),
                                       VideoKeyMonitor::textInputHasFocus(), fullScreen);
    if (decision.kind == VideoKeyMonitor::Decision::Kind::None) {
        // An undecided key goes to the base class, which leaves it unaccepted so it can travel on.
        QWidget::keyPressEvent(event);
        return;
    }
    VideoKeyMonitor::carryOut(decision, *m_actions);
    event->accept();
}

void VideoPlayerWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // Qt sends this event for the second press, so the count is 2 by definition. A third press
    // comes as an ordinary press and doesn't toggle back.
    const auto decision = m_session.presentation().isInline()
        ? VideoKeyMonitor::Decision::none()
        : VideoKeyMonitor::doubleClickDecision(2, pictureContains(point), controlsContain(point),
                                               VideoKeyMonitor::textInputHasFocus());
    if (decision.kind != VideoKeyMonitor::Decision::Kind::None) {
        VideoKeyMonitor::carryOut(decision, *m_actions);
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void VideoPlayerWindow::mouseMoveEvent(QMouseEvent* event)
{
    // A drag on the background moves the window (a press alone stays a click).
    if ((event->buttons() & Qt::LeftButton) && !isFullScreen() && windowHandle()) {
        // From here the window system carries the drag, and the window learns its new place
        // through moveEvent.
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void VideoPlayerWindow::wheelEvent(QWheelEvent* event)
{
    const double delta = VideoKeyMonitor::verticalWheelDelta(event->pixelDelta(), event->angleDelta());
    const auto decision = m_session.presentation().isInline()
        ? VideoKeyMonitor::Decision::none()
        : VideoKeyMonitor::scrollDecision(pictureContains(event->position().toPoint()),
                                          VideoKeyMonitor::textInputHasFocus(), delta);
    // A purely horizontal turn gives a delta of 0, hence no decision, and goes on to the base
    // class.
    if (decision.kind != VideoKeyMonitor::Decision::Kind::None) {
        VideoKeyMonitor::carryOut(decision, *m_actions);
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

} // namespace varnel
