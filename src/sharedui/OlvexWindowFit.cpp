/*
 * Works out where a top-level window's frame may lie within its screen's available area, then
 * resizes and moves the window to match. The fitting is done on frame sizes: the frame's margins
 * are added to the content size first and taken off again before the resize. A window that isn't
 * visible yet is fitted at once and also given a one-shot event filter, which repeats the fit at
 * the first exposure.
 */
#include "sharedui/OlvexWindowFit.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace olvex {
namespace {

// Fits the window again at its first exposure, then goes away.
class FitWhenExposed final : public QObject {
public:
    // The window is the parent, so a filter whose window is never exposed is destroyed along with
    // it.
    explicit FitWhenExposed(QWidget& window)
        : QObject(&window)
        , m_window(&window)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The native handle may not exist before the first show, so the widget is watched first
        // and its handle from then on.
        if (watched == m_window && event->type() == QEvent::Show && m_window->windowHandle() && !m_handle) {
            m_handle = m_window->windowHandle();
            m_handle->installEventFilter(this);
        } else if (m_handle && watched == m_handle && event->type() == QEvent::Expose && m_handle->isExposed()) {
            // Both filters come off before the fit, so events caused by its resize or move don't
            // start another one. Deletion is deferred because this object's own handler is still
            // running.
            QWidget* window = m_window;
            deleteLater();
            m_handle->removeEventFilter(this);
            window->removeEventFilter(this);
            fitWindowToScreen(*window);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
    QPointer<QWindow> m_handle;
};

int placedWithin(int start, int length, int areaStart, int areaLength)
{
    // The area's start wins over its end. In an area from 0 to 1920, a start of 1800 with length
    // 400 becomes 1520, while length 2000 gives -80 and so 0.
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

} // namespace

QRect fittedFrame(const QRect& frame, const QRect& available, const QSize& minimumFrame)
{
    // The default minimum is an invalid size of -1 by -1, which leaves expandedTo() without
    // effect.
    const QSize size = frame.size().boundedTo(available.size()).expandedTo(minimumFrame);
    return {placedWithin(frame.x(), size.width(), available.x(), available.width()),
            placedWithin(frame.y(), size.height(), available.y(), available.height()), size.width(), size.height()};
}

QMargins frameMargins(const QWidget& window)
{
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

void fitWindowToScreen(QWidget& window, QSize content)
{
    QScreen* screen = window.screen();
    if (!window.isWindow() || !screen
        || (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
        if (content.isValid())
            window.resize(content);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QRect outer = window.frameGeometry();
    const QMargins frame = frameMargins(window);
    const bool placed = window.isVisible() || window.testAttribute(Qt::WA_Moved);
    const QSize wanted = (content.isValid() ? content : window.size()).grownBy(frame);
    // An unplaced window is fitted from the area's corner, so only the resulting size is used.
    const QRect fitted = fittedFrame(QRect(placed ? outer.topLeft() : available.topLeft(), wanted), available,
                                     window.minimumSize().grownBy(frame));
    if (const QSize fittedContent = fitted.size().shrunkBy(frame); fittedContent != window.size())
        window.resize(fittedContent);
    // A top-level widget's position is its frame's.
    if (placed && fitted.topLeft() != outer.topLeft())
        window.move(fitted.topLeft());
}

void fitWindowToScreenWhenShown(QWidget& window, QSize content)
{
    fitWindowToScreen(window, content);
    if (!window.isVisible())
        new FitWhenExposed(window);
}

} // namespace olvex
