/*
 * Computes and paints the overlay that shows how a chosen shape or turn affects the picture. The
 * static functions are plain geometry: the source is first fitted into the widget, then a frame of
 * the wanted ratio is derived from that fitted rectangle, either cut from it or built around it.
 * Painting recomputes all of this from the stored outline and the current widget size, so a resize
 * needs no cached state to be refreshed. The turn badge is independent of the frame and appears
 * even when there is none.
 */
#include "editor/EditorShapeOutline.h"

#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexTheme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace varnel {
namespace {

constexpr double kShadeOpacity = 0.55;
constexpr double kMiterLimit = 10;
constexpr double kBadgeSymbol = 30;
constexpr double kBadgePadding = 12;
constexpr double kBadgeRadius = 8;
constexpr double kBadgeOpacity = 0.45;

} // namespace

EditorShapeOutline::EditorShapeOutline(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Keeps Qt from filling the widget's background first, so what lies beneath shows through
    // wherever nothing is painted.
    setAttribute(Qt::WA_NoSystemBackground);
}

void EditorShapeOutline::setOutline(const Outline& outline)
{
    // An equal outline causes no repaint, so callers may set it as often as they like.
    if (outline == m_outline)
        return;
    m_outline = outline;
    update();
}

QRectF EditorShapeOutline::pictureRect(const QSizeF& source, const QSizeF& area)
{
    // Written as a negated test so that a NaN size is refused along with zero and negative ones,
    // before the divisions below.
    if (!(source.width() > 0 && source.height() > 0))
        return {};
    // The smaller scale makes both sides fit. A 1920 × 1080 source in an 800 × 600 area gets 800 /
    // 1920, so it is drawn 800 × 450 at (0, 75).
    const double k = std::min(area.height() / source.height(), area.width() / source.width());
    const double w = source.width() * k;
    const double h = source.height() * k;
    return {(area.width() - w) / 2, (area.height() - h) / 2, w, h};
}

QRectF EditorShapeOutline::cutFrame(const QRectF& picture, double ratio)
{
    const double w = picture.width();
    const double h = picture.height();
    // A picture wider than the ratio keeps its height and loses width; otherwise it keeps its
    // width. Cutting ratio 1 from 800 × 450 gives 450 × 450. Needs a picture with height and a
    // positive ratio, which frameRect checks first.
    const QSizeF size = w / h > ratio ? QSizeF(ratio * h, h) : QSizeF(w, w / ratio);
    return {picture.center() - QPointF(size.width() / 2, size.height() / 2), size};
}

QRectF EditorShapeOutline::spaceFrame(const QRectF& picture, double ratio, const QSizeF& area)
{
    const double w = picture.width();
    const double h = picture.height();
    // The opposite choice to cutFrame: the side that already fits is kept and the other grows. For
    // ratio 1, 800 × 450 becomes 800 × 800; in an 800 × 600 area q is 0.75, so the frame ends up
    // 600 × 600 at (100, 0).
    const QSizeF frame = w / h > ratio ? QSizeF(w, w / ratio) : QSizeF(ratio * h, h);
    const double q = std::min(area.height() / frame.height(), std::min(area.width() / frame.width(), 1.0));
    const QSizeF size = frame * q;
    return {(area.width() - size.width()) / 2, (area.height() - size.height()) / 2, size.width(), size.height()};
}

std::optional<QRectF> EditorShapeOutline::frameRect(const Outline& outline, const QSizeF& area)
{
    const QRectF picture = pictureRect(outline.source, area);
    // Guards the divisions in both frame functions. A widget without width or height also ends
    // here, since its fitted picture has no width.
    if (!outline.target || !(*outline.target > 0) || !(picture.width() > 0))
        return std::nullopt;
    const bool quarterTurn = outline.turn == EditorTurn::Right || outline.turn == EditorTurn::Left;
    // A quarter turn swaps width and height, so a 16:9 target is outlined as 9:16 on the unturned
    // picture.
    const double ratio = quarterTurn ? 1 / *outline.target : *outline.target;
    return outline.addSpace ? spaceFrame(picture, ratio, area) : cutFrame(picture, ratio);
}

void EditorShapeOutline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF area = size();
    if (const auto frame = frameRect(m_outline, area)) {
        if (!m_outline.addSpace) {
            QPainterPath shade;
            // With the odd-even rule the area inside both rectangles stays unfilled, so only the
            // part of the picture outside the frame is darkened.
            shade.setFillRule(Qt::OddEvenFill);
            shade.addRect(pictureRect(m_outline.source, area));
            shade.addRect(*frame);
            QColor black(Qt::black);
            black.setAlphaF(kShadeOpacity);
            painter.fillPath(shade, black);
        }
        QPen pen(olvex::OlvexTheme::accent(this), kLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(kMiterLimit);
        if (m_outline.addSpace)
            pen.setDashPattern(dashPattern());
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path. Moving the path in by half the line width keeps the
        // whole line inside the frame, where it isn't clipped at the widget's edge.
        const double inset = kLineWidth / 2;
        painter.drawRect(frame->adjusted(inset, inset, -inset, -inset));
    }
    if (m_outline.turn != EditorTurn::None) {
        const double side = kBadgeSymbol + 2 * kBadgePadding;
        const QRectF badge(QPointF(area.width() - side, area.height() - side) / 2, QSizeF(side, side));
        QColor black(Qt::black);
        black.setAlphaF(kBadgeOpacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(black);
        painter.drawRoundedRect(badge, kBadgeRadius, kBadgeRadius);
        // The origin moves to the badge's centre so that the symbol turns about its own middle.
        // The backing is drawn before this and stays upright; anything painted afterwards would be
        // turned too.
        painter.translate(badge.center());
        painter.rotate(EditorTurns::rawValue(m_outline.turn)); // clockwise on screen
        olvex::OlvexIcons::paint(painter, QRectF(-kBadgeSymbol / 2, -kBadgeSymbol / 2, kBadgeSymbol, kBadgeSymbol),
                                 olvex::OlvexSymbol("rotate.right"), olvex::OlvexTheme::accent(this));
    }
}

} // namespace varnel
