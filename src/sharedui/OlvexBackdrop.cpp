/*
 * Fills a rectangle with a diagonal base gradient, then blends two radial glows over it, the
 * signature colour first and the accent second. All of this happens in the static paint, which
 * keeps no state, so it can also draw into another widget's painter. The widget's own paint event
 * passes its whole rectangle. The window helper is separate: it sets a flat palette colour and
 * draws no glow.
 */
#include "sharedui/OlvexBackdrop.h"

#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QPainter>
#include <QRadialGradient>

namespace olvex {

namespace {

constexpr double kSignatureGlowOpacity = 0.18;
constexpr double kSignatureGlowRadius = 520;
constexpr QPointF kSignatureGlowCentre{0.85, 0.05};
constexpr double kAccentGlowOpacity = 0.1;
constexpr double kAccentGlowRadius = 560;
constexpr QPointF kAccentGlowCentre{0.05, 0.95};

void paintGlow(QPainter& painter, const QRectF& rect, QPointF unitCentre, double radius, const QColor& color)
{
    // The centre scales with the rectangle but the radius stays in pixels: in a 1000 by 600
    // rectangle at the origin, (0.85, 0.05) becomes (850, 30).
    const QPointF centre(rect.left() + unitCentre.x() * rect.width(), rect.top() + unitCentre.y() * rect.height());
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0, color);
    // The default pad spread repeats this zero-alpha stop, so pixels beyond the radius stay
    // unchanged.
    glow.setColorAt(1, withOpacity(color, 0));
    painter.fillRect(rect, glow);
}

} // namespace

OlvexBackdrop::OlvexBackdrop(QWidget* parent)
    : QWidget(parent)
{
    // Qt no longer erases the widget before painting, so the base gradient must cover every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void OlvexBackdrop::paint(QPainter& painter, const QRectF& rect, const QWidget* drawnIn)
{
    // Top-leading to bottom-trailing in the rectangle's unit space.
    QLinearGradient base(0, 0, 1, 1);
    base.setCoordinateMode(QGradient::ObjectMode);
    base.setColorAt(0, OlvexTheme::background(drawnIn));
    base.setColorAt(1, OlvexTheme::backgroundDeep(drawnIn));
    painter.fillRect(rect, base);
    const QColor signature = signatureAccent(OlvexTheme::signature()).color(drawnIn);
    paintGlow(painter, rect, kSignatureGlowCentre, kSignatureGlowRadius, withOpacity(signature, kSignatureGlowOpacity));
    paintGlow(painter, rect, kAccentGlowCentre, kAccentGlowRadius,
              withOpacity(OlvexTheme::accent(drawnIn), kAccentGlowOpacity));
}

void OlvexBackdrop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), this);
}

namespace OlvexWindowBackground {
void install(QWidget* window)
{
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, OlvexSemantic::background.color(window));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setAttribute(Qt::WA_TranslucentBackground, false);
}
} // namespace OlvexWindowBackground

} // namespace olvex
