/*
 * Wraps Qt's Fusion style and replaces three of its primitives: check boxes, radio buttons and the
 * focus frame. Everything else is forwarded to the base style. Both indicators go through one
 * function, which paints a box from the option's state flags and then at most one mark on it.
 */
#include "sharedui/OlvexStyle.h"

#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace olvex {

namespace {

constexpr double kCheckRadius = 3.5;
constexpr double kDisabledOpacity = 0.55;

void drawIndicator(const QStyleOption* option, QPainter* painter, const QWidget* widget, bool round)
{
    const bool on = option->state.testFlag(QStyle::State_On);
    const bool partial = option->state.testFlag(QStyle::State_NoChange);
    const bool enabled = option->state.testFlag(QStyle::State_Enabled);
    const bool hovered = option->state.testFlag(QStyle::State_MouseOver);
    // Insets by half a pixel so that the 1 px outline falls on whole pixels. A 16 px indicator
    // gives a box 15 wide, and a radius of 7.5 when round.
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = round ? box.width() / 2 : kCheckRadius;

    // The painter belongs to the caller, so the hint, opacity, pen and brush set below are undone
    // by restore().
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Applies to the fill, outline and mark alike, so a disabled indicator fades as a whole.
    painter->setOpacity(enabled ? 1.0 : kDisabledOpacity);
    const bool filled = on || partial;
    const QColor fill = filled ? OlvexTheme::accentFill(widget) : OlvexTheme::control(widget);
    fillRoundedRect(*painter, box, radius, fill);
    if (hovered && enabled)
        fillRoundedRect(*painter, box, radius, withOpacity(Qt::white, 0.1));
    strokeRoundedRect(*painter, box, radius,
                      QPen(filled ? withOpacity(Qt::white, 0.18) : OlvexTheme::border(widget), 1));
    const QColor mark = OlvexSemantic::onAccent.color(widget);
    // The order decides between the marks: a round indicator that is on gets the dot, and for a
    // check box the partial state wins over on.
    if (round && on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(mark);
        // The last two arguments are radii: in a 15 px box they are 3, a dot 6 px across.
        painter->drawEllipse(box.center(), box.width() * 0.2, box.height() * 0.2);
    } else if (partial) {
        painter->setPen(QPen(mark, 1.6, Qt::SolidLine, Qt::RoundCap));
        // In the same box the dash runs from 0.5 + 4.2 = 4.7 to 15.5 - 4.2 = 11.3.
        painter->drawLine(QPointF(box.left() + box.width() * 0.28, box.center().y()),
                          QPointF(box.right() - box.width() * 0.28, box.center().y()));
    } else if (on) {
        QPainterPath check;
        // The tick's points are fractions of the box, so it scales with the indicator; the first
        // is at (4.4, 8.3) for a 15 px box.
        check.moveTo(box.left() + box.width() * 0.26, box.top() + box.height() * 0.52);
        check.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.69);
        check.lineTo(box.left() + box.width() * 0.75, box.top() + box.height() * 0.33);
        painter->setPen(QPen(mark, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // With a brush set, drawPath() would fill the open tick as if it were a closed triangle.
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(check);
    }
    painter->restore();
}

} // namespace

OlvexStyle::OlvexStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void OlvexStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    switch (element) {
    case PE_IndicatorCheckBox:
        drawIndicator(option, painter, widget, false);
        // Returning here keeps the base style from drawing its own indicator on top.
        return;
    case PE_IndicatorRadioButton:
        drawIndicator(option, painter, widget, true);
        return;
    case PE_FrameFocusRect: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        strokeRoundedRect(*painter, QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 4,
                          QPen(withOpacity(OlvexTheme::accent(widget), 0.7), 1));
        painter->restore();
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace olvex
