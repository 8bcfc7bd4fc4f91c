/*
 * Turns key, double-click and wheel events of the picture's window into video commands through one
 * application-wide event filter. An event passes a type check, then passesGate(), and is then
 * mapped to a Decision by VideoKeyMonitor's static functions. None lets the event go on to its
 * receiver; anything else is carried out on the session and consumed. The widget itself handles no
 * input: its parent supplies the bounds, and its own visibility and window feed the gate.
 */
#include "video/InlineVideoKeyMonitor.h"

#include "playback/NowPlayingHub.h"
#include "video/VideoControlsSession.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace varnel {

InlineVideoKeyMonitor::InlineVideoKeyMonitor(VideoControlsSession& session, NowPlayingHub& hub, HitTest controlsHitTest,
                                             QWidget* picture)
    : QWidget(picture)
    , m_session(session)
    , m_hub(hub)
    , m_hitTest(std::move(controlsHitTest))
{
    setObjectName(QStringLiteral("inline-video-key-monitor"));
    // Together with lower(), this leaves the mouse to the picture and its other children.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(picture->rect());
    lower();
    // Events sent to the picture can therefore pass eventFilter() twice, first at application
    // level. One consumed there does not come back, so no command runs twice.
    picture->installEventFilter(this); // follows the picture's size
    // Installing again moves the filter to the front; there is only ever one per monitor.
    qApp->installEventFilter(this);
}

InlineVideoKeyMonitor::~InlineVideoKeyMonitor()
{
    qApp->removeEventFilter(this);
}

bool InlineVideoKeyMonitor::passesGate(QObject* receiver) const
{
    // Widget deliveries only: the window's own QWindow sees each event first and hands it on.
    if (!receiver->isWidgetType() || !isVisible())
        return false;
    // Both windows are looked up per event, so the gate follows the picture when it is moved to
    // another window.
    if (static_cast<QWidget*>(receiver)->window() != window())
        return false;
    return m_session.presentation().isInline() && m_hub.core().source() == NowPlayingHubCore::Source::Video;
}

bool InlineVideoKeyMonitor::isInside(const QPointF& point) const
{
    const QWidget* picture = parentWidget();
    // The right and bottom edges are outside: in a 640 x 360 picture x 639.5 is inside and 640 is
    // not.
    return picture && point.x() >= 0 && point.y() >= 0 && point.x() < picture->width() && point.y() < picture->height();
}

bool InlineVideoKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    using Decision = VideoKeyMonitor::Decision;
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // Not consumed, because the picture needs its own resize event too.
        return false;
    }
    const QEvent::Type type = event->type();
    // The filter sees every event of the application, so the type test comes before the costlier
    // gate.
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::MouseButtonDblClick
        && type != QEvent::Wheel)
        return false;
    if (!passesGate(watched))
        return false;

    Decision decision;
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The inline picture is never full screen, so Escape always passes.
        decision = VideoKeyMonitor::keyDecision(VideoKeyMonitor::keyCodeOf(key->nativeScanCode(), key->key()),
                                                VideoKeyMonitor::modifiersOf(key->modifiers()),
                                                VideoKeyMonitor::textInputHasFocus(), false);
        if (decision.kind == Decision::Kind::None)
            return false;
        event->accept();
        // Only claims the key. Carrying out the decision here as well would run the command twice,
        // for instance toggling playback and toggling it straight back.
        if (type == QEvent::ShortcutOverride) // the press that follows is carried out
            return true;
    } else if (type == QEvent::MouseButtonDblClick) {
        const auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() != Qt::LeftButton)
            return false;
        // The receiver may be any widget in the window, so the point is mapped from global
        // coordinates into the picture's.
        const QPointF point = parentWidget() ? parentWidget()->mapFromGlobal(click->globalPosition()) : QPointF();
        // An empty hit test counts as not on the controls; checking it first avoids calling an
        // empty std::function, which throws.
        decision = VideoKeyMonitor::doubleClickDecision(2, isInside(point), m_hitTest && m_hitTest(point),
                                                        VideoKeyMonitor::textInputHasFocus());
    } else {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPointF point = parentWidget() ? parentWidget()->mapFromGlobal(wheel->globalPosition()) : QPointF();
        decision = VideoKeyMonitor::scrollDecision(
            isInside(point), VideoKeyMonitor::textInputHasFocus(),
            VideoKeyMonitor::verticalWheelDelta(wheel->pixelDelta(), wheel->angleDelta()));
    }
    if (decision.kind == Decision::Kind::None)
        return false;
    VideoKeyMonitor::carryOut(decision, m_session);
    event->accept();
    return true;
}

} // namespace varnel
