#pragma once

// The cinema sidebar's background: a panel-to-ground gradient crossed by one glowing gold
// curve that rises across the full width, scaled with the widget. Main thread.

#include <QImage>
#include <QPainterPath>
#include <QWidget>

namespace olvex {

class OlvexLightTrailSidebarBackground : public QWidget {
public:
    explicit OlvexLightTrailSidebarBackground(QWidget* parent = nullptr);
    // The trail for a widget of `size`: from (-0.1 w, 0.95 h) to (1.1 w, 0.35 h).
    static QPainterPath trailPath(const QSizeF& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_glow; // the blurred curves, rebuilt when the size changes
};

} // namespace olvex
