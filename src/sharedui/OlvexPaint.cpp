/*
 * Holds the drawing and colour arithmetic for rounded shapes, soft shadows, image blurs and colour
 * blends. No function keeps state between calls, and those that set a pen or brush on the painter
 * restore it. paintSoftShadow() stacks fills from fillRoundedRect() and withOpacity(),
 * strokeRoundedRectInside() insets its rectangle and hands over to strokeRoundedRect(), and
 * blurred() repeats boxPass() along rows and columns.
 */
#include "sharedui/OlvexPaint.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace olvex {

// Scales the colour's own alpha and does not replace it: alpha 0.5 at opacity 0.5 gives 0.25. The
// clamp keeps opacities above 1 from passing full alpha.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

void fillRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush)
{
    QPainterPath path;
    // Limited to half the shorter side: a 40 by 10 rectangle asked for radius 8 gets 5 and becomes
    // a pill.
    const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    painter.fillPath(path, brush);
}

// A pen is centred on its path, so the path moves in by half the pen's width to keep the stroke
// within `rect`. A 2 px pen on 100 by 50 with radius 8 follows a 98 by 48 path with radius 7.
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
        // With blur 8 the spread runs from 4 down to -3 in steps of 1, so the fade straddles the
        // shape's edge. The middle lies under all 8 fills; painted over one another, they reach 1
        // - (7/8)^8, about 0.66 of full alpha, for an opaque colour.
        const double spread = blur * (double(i) / steps) - blur / 2;
        const double weight = 1.0 / steps;
        // The corner radius grows with the outer rings; the inner ones keep the radius of the
        // shape.
        fillRoundedRect(painter, moved.adjusted(-spread, -spread, spread, spread), radius + std::max(0.0, spread),
                        withOpacity(color, weight));
    }
    painter.restore();
}

// Flat caps end a line exactly at its end points, where square or round ones would reach past
// them.
QPen flatPen(const QColor& color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

} // namespace olvex

namespace olvex {

namespace {

// One box pass along rows (horizontal) or columns, over all four premultiplied channels.
void boxPass(QImage& image, int radius, bool horizontal)
{
    // The image must have 32-bit pixels, since they are accessed as QRgb; blurred() converts it
    // beforehand.
    const int width = image.width();
    const int height = image.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int window = 2 * radius + 1;
    // Copy of the current line: results are written in place while the window still needs the old
    // values.
    std::vector<quint32> source(static_cast<size_t>(length));
    for (int line = 0; line < lines; ++line) {
        auto pixel = [&](int i) -> QRgb& {
            return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(line))[i]
                              : reinterpret_cast<QRgb*>(image.scanLine(i))[line];
        };
        for (int i = 0; i < length; ++i)
            source[size_t(i)] = pixel(i);
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            // Pixels beyond the ends count as transparent while the divisor stays the full window,
            // so edges fade: with radius 1, a line of 90, 90, 90 becomes 60, 90, 60.
            if (i < 0 || i >= length)
                return;
            const QRgb value = source[size_t(i)];
            sum[0] += sign * qAlpha(value);
            sum[1] += sign * qRed(value);
            sum[2] += sign * qGreen(value);
            sum[3] += sign * qBlue(value);
        };
        for (int i = -radius; i <= radius; ++i)
            add(i, 1);
        // The sums cover i - radius to i + radius when pixel i is written. Dropping one pixel and
        // adding one then moves the window on, so the cost per pixel does not grow with the
        // radius.
        for (int i = 0; i < length; ++i) {
            pixel(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            add(i - radius, -1);
            add(i + radius + 1, 1);
        }
    }
}

} // namespace

QImage blurred(const QImage& image, double radius)
{
    // Premultiplied, so that transparent pixels add no colour of their own to the averages. The
    // caller's image is left unchanged.
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of this size approximate a Gaussian whose sigma is radius / 2.
    const int box = std::max(1, int(std::lround(radius / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(result, box, true);
        boxPass(result, box, false);
    }
    return result;
}

// Blends each channel, alpha included, in a straight line: from 0.2 to 0.6 at amount 0.25 gives
// 0.3. The amount is not clamped, so keep it between 0 and 1.
QColor mix(const QColor& from, const QColor& to, double amount)
{
    const auto lerp = [amount](float a, float b) { return a + (b - a) * float(amount); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

QColor composite(const QColor& over, const QColor& under)
{
    const double a = over.alphaF();
    const auto mixChannel = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
    return QColor::fromRgbF(float(mixChannel(over.redF(), under.redF())), float(mixChannel(over.greenF(), under.greenF())),
                            float(mixChannel(over.blueF(), under.blueF())));
}

} // namespace olvex
