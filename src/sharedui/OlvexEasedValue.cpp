/*
 * Moves a stored amount toward 0 or 1 through an animation whose steps write the value and ask the
 * owner to repaint.
 */
#include "sharedui/OlvexEasedValue.h"

#include "sharedui/OlvexTheme.h"

#include <QVariantAnimation>
#include <QWidget>

namespace olvex {

OlvexEasedValue::OlvexEasedValue(QWidget* owner, int durationMs)
    : m_owner(owner)
    , m_animation(new QVariantAnimation(owner))
{
    m_animation->setDuration(durationMs > 0 ? durationMs : OlvexMotion::kEaseMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(m_animation, &QVariantAnimation::valueChanged, owner, [this](const QVariant& value) {
        m_value = value.toDouble();
        m_owner->update();
    });
}

// The handler captures this, so the animation is deleted here and not left to its parent, the
// owner.
OlvexEasedValue::~OlvexEasedValue() { delete m_animation; }

void OlvexEasedValue::setTarget(bool on)
{
    if (on == m_target)
        return;
    m_target = on;
    const double end = on ? 1.0 : 0.0;
    m_animation->stop();
    if (OlvexMotion::reduceMotion() || !m_owner->isVisible()) {
        m_value = end;
        m_owner->update();
        return;
    }
    // A reversal at 0.4 runs from 0.4 to 0, so nothing jumps.
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(end);
    m_animation->start();
}

} // namespace olvex
