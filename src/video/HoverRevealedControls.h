#pragma once

#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace varnel {

// A picture with its controls laid over its bottom edge (14 px in from the sides and the
// bottom), shown while the pointer moves over the picture and faded out 2 s after it came to
// rest anywhere but on them (the margins count as on them) or left. Hidden controls take no
// clicks. controlsHitTest() tells the picture's input view whether a point (in this widget's
// coordinates, which are the picture's) lies on the visible controls.
//
// Each reveal re-arms the one single-shot timer ("controls-hide-timer"); when it runs out the pointer is tested with
// VideoKeyMonitor::AutoHide::shouldHide against the controls' frame. The fade takes 200 ms,
// none under OlvexMotion::reduceMotion. Main thread.
class HoverRevealedControls final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 14;
    static constexpr int kHideDelayMs = 2000;
    static constexpr int kFadeMs = 200;

    // Takes both widgets as children; the picture fills this widget.
    HoverRevealedControls(QWidget* picture, QWidget* controls, QWidget* parent = nullptr);

    QWidget* picture() const { return m_picture; }
    QWidget* controls() const { return m_controls; }
    bool controlsVisible() const { return m_visible; }
    // The padded controls' frame (margins included) in this widget's coordinates; empty until
    // they are laid out.
    QRectF controlsFrame() const { return m_frame; }
    bool controlsHitTest(const QPointF& point) const;
    // The delay before the controls may hide (tests shorten it).
    void setHideDelay(int ms) { m_hideTimer.setInterval(ms); }
    // Shows the controls and re-arms the hide timer.
    void reveal();

signals:
    void controlsVisibleChanged(bool visible);
    // controlsFrame() moved or changed size (after a resize of this widget).
    void controlsFrameChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void track(QWidget* widget);
    void layoutControls();
    void hideTimeout();
    void setControlsVisible(bool visible);

    QPointer<QWidget> m_picture;
    QPointer<QWidget> m_controls;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QPropertyAnimation* m_fade = nullptr;
    QTimer m_hideTimer;
    bool m_visible = true;
    QRectF m_frame;
    std::optional<QPointF> m_pointer;
};

} // namespace varnel
