#include "sharedui/OlvexPaint.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace olvex {

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

void fillRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush)
{
    QPainterPath path;
    const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    painter.fillPath(path, brush);
}

void strokeRoundedRectInside(QPainter& painter, const QRectF& rect, double radius, const QPen& pen)
{
    const double half = pen.widthF() / 2;
    strokeRoundedRect(painter, rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half), pen);
}

void strokeRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QPen& pen)
{
    QPainterPath path;
    const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen);
    painter.drawPath(path);
    painter.restore();
}

void paintSoftShadow(QPainter& painter, const QRectF& shape, double radius, double blur,
                     const QPointF& offset, const QColor& color)
{
    // Concentric rings whose summed alpha falls off like a blur of the shape's edge.
    const int steps = std::max(1, int(std::ceil(blur)));
    const QRectF moved = shape.translated(offset);
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = steps; i >= 1; --i) {
        const double spread = blur * (double(i) / steps) - blur / 2;
        const double weight = 1.0 / steps;
        fillRoundedRect(painter, moved.adjusted(-spread, -spread, spread, spread), radius + std::max(0.0, spread),
                        withOpacity(color, weight));
    }
    painter.restore();
}

QPen flatPen(const QColor& color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

} // namespace olvex
