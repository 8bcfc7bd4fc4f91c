/*
 * Lays the controls over the picture and shows or fades them by what the pointer does. Moves over
 * child widgets arrive through the event filter, moves over this widget through mouseMoveEvent();
 * both store the position in m_pointer and call reveal(), which shows the controls and restarts
 * the timer. When the timer runs out, hideTimeout() tests the last position against m_frame and
 * either fades the controls or re-arms. layoutControls() sets m_frame, so it runs before the first
 * reveal when the widget is shown.
 */
#include "video/HoverRevealedControls.h"

#include "sharedui/OlvexTheme.h"
#include "video/VideoKeyMonitor.h"

#include <QChildEvent>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPropertyAnimation>

namespace varnel {

HoverRevealedControls::HoverRevealedControls(QWidget* picture, QWidget* controls, QWidget* parent)
    : QWidget(parent)
    , m_picture(picture)
    , m_controls(controls)
    , m_hideTimer(this) // a child, so it can be found by its name
{
    setObjectName(QStringLiteral("video-picture"));
    picture->setParent(this);
    controls->setParent(this);
    // Children stack in the order they were added; raising states outright that the controls lie
    // above the picture.
    controls->raise();
    m_opacity = new QGraphicsOpacityEffect(controls);
    // Matches the initial m_visible of true, so the first reveal() has nothing to fade.
    m_opacity->setOpacity(1);
    controls->setGraphicsEffect(m_opacity);
    m_fade = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fade->setDuration(kFadeMs);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);

    m_hideTimer.setObjectName(QStringLiteral("controls-hide-timer"));
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kHideDelayMs);
    connect(&m_hideTimer, &QTimer::timeout, this, &HoverRevealedControls::hideTimeout);
    track(this);
}

// Walks the whole subtree. Calling it again on a widget already tracked does no harm, since Qt
// moves an installed filter instead of adding a second one.
void HoverRevealedControls::track(QWidget* widget)
{
    if (widget->isWindow() && widget != this) // a menu or panel of the controls: its own pointer
        return;
    // Moves without a pressed button reach only widgets that track the mouse.
    widget->setMouseTracking(true);
    if (widget != this)
        widget->installEventFilter(this);
    for (QObject* child : widget->children()) {
        if (child->isWidgetType())
            track(static_cast<QWidget*>(child));
    }
}

// Catches direct children added later; deeper ones are caught by the ChildAdded case in
// eventFilter().
void HoverRevealedControls::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    if (event->added() && event->child()->isWidgetType())
        track(static_cast<QWidget*>(event->child()));
}

bool HoverRevealedControls::controlsHitTest(const QPointF& point) const
{
    // m_visible turns false when a fade-out starts, so controls still fading no longer count as
    // hit.
    return m_visible && !VideoKeyMonitor::AutoHide::shouldHide(point, m_frame);
}

bool HoverRevealedControls::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* move = static_cast<QMouseEvent*>(event);
        // The event's own position is relative to the watched child, so it goes through global
        // coordinates to match m_frame.
        m_pointer = mapFromGlobal(move->globalPosition());
        reveal();
        break;
    }
    case QEvent::ChildAdded: {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            track(static_cast<QWidget*>(child));
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void HoverRevealedControls::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    m_pointer = event->position();
    reveal();
}

void HoverRevealedControls::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // No position means the pointer is gone. The reveal that follows still grants one full delay
    // before the fade.
    m_pointer.reset();
    reveal();
}

void HoverRevealedControls::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

// In an 800 x 450 widget, controls with a 400 x 40 hint go to x 200, y 396, and m_frame becomes
// 428 x 54 at (186, 396): padded at the sides and bottom, not at the top. A widget 300 wide limits
// the controls to 272.
void HoverRevealedControls::layoutControls()
{
    if (m_picture)
        m_picture->setGeometry(rect());
    if (!m_controls)
        return;
    QSize hint = m_controls->sizeHint();
    if (!hint.isValid()) // no layout: the size it was given
        hint = m_controls->size();
    hint = hint.expandedTo(m_controls->minimumSize()).boundedTo(m_controls->maximumSize());
    const int width = std::min(hint.width(), std::max(0, this->width() - 2 * kMargin));
    const QRect controls((this->width() - width) / 2, height() - kMargin - hint.height(), width, hint.height());
    m_controls->setGeometry(controls);
    const QRectF frame(controls.adjusted(-kMargin, 0, kMargin, kMargin));
    if (frame != m_frame) {
        m_frame = frame;
        emit controlsFrameChanged();
    }
}

void HoverRevealedControls::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutControls();
    reveal();
}

void HoverRevealedControls::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // No hiding is timed while out of sight; showEvent() starts the timer again.
    m_hideTimer.stop();
}

void HoverRevealedControls::reveal()
{
    setControlsVisible(true);
    m_hideTimer.start();
}

void HoverRevealedControls::hideTimeout()
{
    if (VideoKeyMonitor::AutoHide::shouldHide(m_pointer, m_frame))
        setControlsVisible(false);
    else
        reveal();
}

void HoverRevealedControls::setControlsVisible(bool visible)
{
    // reveal() runs on each mouse move; without this return every move would restart the fade.
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (m_controls)
        m_controls->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    m_fade->stop();
    if (olvex::OlvexMotion::reduceMotion()) {
        m_opacity->setOpacity(visible ? 1 : 0);
    } else {
        // Starts from the current opacity, so a reveal during a fade-out at 0.4 runs from 0.4 to 1
        // without a jump.
        m_fade->setStartValue(m_opacity->opacity());
        m_fade->setEndValue(visible ? 1.0 : 0.0);
        m_fade->start();
    }
    emit controlsVisibleChanged(visible);
}

} // namespace varnel
