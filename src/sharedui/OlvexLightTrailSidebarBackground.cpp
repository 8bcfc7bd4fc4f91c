/*
 * Fills the widget with a gradient on each paint and lays a cached image of two blurred strokes
 * over it. paintEvent() builds that image when m_glow is null and resizeEvent() nulls it, so the
 * costly blurs do not run on every repaint. Both strokes follow trailPath(): a wide, faint one
 * with a strong blur and a thin, brighter one with a slight blur on top.
 */
#include "sharedui/OlvexLightTrailSidebarBackground.h"

#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTokens.h"

#include <QPainter>

namespace olvex {

namespace {

// Widths and blurs are logical pixels. The blurs are multiplied by the device ratio before use,
// because blurred() counts image pixels.
constexpr double kGlowWidth = 18;
constexpr double kGlowOpacity = 0.35;
constexpr double kGlowBlur = 22;
constexpr double kTrailWidth = 1.5;
constexpr double kTrailOpacity = 0.45;
constexpr double kTrailBlur = 2;

// Draws in logical coordinates on an image of device pixels, so a 1.5 px stroke is 3 pixels wide
// at ratio 2.
QImage strokedLayer(const QSize& size, qreal ratio, const QPainterPath& path, const QColor& color, double width)
{
    QImage layer(size * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(ratio, ratio);
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(path, pen);
    return layer;
}

} // namespace

OlvexLightTrailSidebarBackground::OlvexLightTrailSidebarBackground(QWidget* parent)
    : QWidget(parent)
{
    // Tells Qt not to erase the background first, which holds only while paintEvent() fills the
    // whole rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// For a 200 by 600 widget the curve runs from (-20, 570) to (220, 210), so the round caps at its
// ends lie outside the edges.
QPainterPath OlvexLightTrailSidebarBackground::trailPath(const QSizeF& size)
{
    const double w = size.width();
    const double h = size.height();
    QPainterPath path(QPointF(-0.1 * w, 0.95 * h));
    path.cubicTo(QPointF(0.3 * w, 0.55 * h), QPointF(0.7 * w, 0.8 * h), QPointF(1.1 * w, 0.35 * h));
    return path;
}

void OlvexLightTrailSidebarBackground::resizeEvent(QResizeEvent* event)
{
    m_glow = QImage();
    QWidget::resizeEvent(event);
}

void OlvexLightTrailSidebarBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient ground(0, 0, 0, 1);
    ground.setCoordinateMode(QGradient::ObjectMode);
    ground.setColorAt(0, OlvexSemantic::cinemaPanel.color());
    ground.setColorAt(1, OlvexSemantic::cinemaGround.color());
    painter.fillRect(rect(), ground);

    const qreal ratio = devicePixelRatioF();
    // A widget of no size is skipped, since a null image cannot be painted on.
    if (m_glow.isNull() && !size().isEmpty()) {
        const QPainterPath path = trailPath(size());
        QImage glow = blurred(strokedLayer(size(), ratio, path,
                                           withOpacity(OlvexSemantic::cinemaAccent.color(), kGlowOpacity), kGlowWidth),
                              kGlowBlur * ratio);
        const QImage trail = blurred(strokedLayer(size(), ratio, path,
                                                  withOpacity(OlvexSemantic::cinemaAccentBright.color(), kTrailOpacity),
                                                  kTrailWidth),
                                     kTrailBlur * ratio);
        QPainter over(&glow);
        over.drawImage(0, 0, trail);
        // Painting ends before the image is changed and shared with m_glow. The ratio is set
        // afterwards, so the trail above is drawn pixel for pixel.
        over.end();
        glow.setDevicePixelRatio(ratio);
        m_glow = glow;
    }
    painter.drawImage(QPointF(0, 0), m_glow);
}

} // namespace olvex
