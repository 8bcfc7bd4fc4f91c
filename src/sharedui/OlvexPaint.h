#pragma once

// Drawing helpers shared by the kit's custom-painted components. Main thread (painting).

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QRectF>

class QPainter;

namespace olvex {

// `color` with its alpha multiplied by `opacity` (0…1).
QColor withOpacity(QColor color, double opacity);
// The colour `amount` (0…1) of the way from `from` to `to`, alpha included.
QColor mix(const QColor& from, const QColor& to, double amount);

void fillRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush);
// Strokes the rounded rectangle inside its edge: the path is inset by half the pen width.
void strokeRoundedRectInside(QPainter& painter, const QRectF& rect, double radius, const QPen& pen);
// Strokes the rounded rectangle centred on its outline.
void strokeRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QPen& pen);
// A soft shadow of the rounded rectangle `shape`, moved by `offset` and spread over `blur`.
void paintSoftShadow(QPainter& painter, const QRectF& shape, double radius, double blur,
                     const QPointF& offset, const QColor& color);
// A flat pen of `width` with butt caps and miter joins.
QPen flatPen(const QColor& color, double width);

} // namespace olvex

#include <QImage>

namespace olvex {
// `image` (premultiplied ARGB) blurred by three box passes approximating a Gaussian of
// `radius` pixels.
QImage blurred(const QImage& image, double radius);
// The colour a pixel shows when `over` is laid on opaque `under`.
QColor composite(const QColor& over, const QColor& under);
} // namespace olvex
