/*
 * Turns a button's pressed and released signals into an eased amount, and that amount into a
 * painter scale. A paint event calls apply() before it draws.
 */
#include "transport/TransportButtonPress.h"

#include "sharedui/OlvexTheme.h"

#include <QAbstractButton>
#include <QPainter>

namespace varnel {

TransportButtonPress::TransportButtonPress(QAbstractButton* button)
    : m_button(button)
    , m_press(button, kEaseMs)
{
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QObject::connect(button, &QAbstractButton::pressed, button, [this] { update(); });
    QObject::connect(button, &QAbstractButton::released, button, [this] { update(); });
}

void TransportButtonPress::update()
{
    m_press.setTarget(m_button->isDown());
}

double TransportButtonPress::scale() const
{
    if (olvex::OlvexMotion::reduceMotion())
        return 1.0;
    // Halfway through the ease the amount is 0.5, giving 1 − 0.08 × 0.5 = 0.96.
    return 1.0 - (1.0 - kPressedScale) * m_press.value();
}

void TransportButtonPress::apply(QPainter& painter) const
{
    const double factor = scale();
    if (factor == 1.0)
        return;
    const QPointF centre = QRectF(m_button->rect()).center();
    // Moving the origin to the centre and back keeps the centre fixed; scaling alone would pull
    // the glyph toward the top-left corner.
    painter.translate(centre);
    painter.scale(factor, factor);
    painter.translate(-centre);
}

} // namespace varnel
