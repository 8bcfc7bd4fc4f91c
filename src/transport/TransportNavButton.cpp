/*
 * Paints a single tinted glyph as a button. The setters for symbol and tint repaint only on a real
 * change, so an owner can call them repeatedly at little cost. Colour, opacity and press scale are
 * worked out afresh at each paint.
 */
#include "transport/TransportNavButton.h"

#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QPainter>

namespace varnel {

TransportNavButton::TransportNavButton(const QString& symbol, double glyphSize, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_glyphSize(glyphSize)
    , m_press(this)
{
}

void TransportNavButton::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void TransportNavButton::setTint(const QColor& tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

void TransportNavButton::setLabel(const QString& accessibleName, const QString& toolTip)
{
    setAccessibleName(accessibleName);
    setToolTip(olvex::plainToolTip(toolTip));
}

QSize TransportNavButton::sizeHint() const
{
    // Leaves 4 pixels on each side of the glyph: a size of 16 gives a 24-pixel square.
    const int side = qRound(m_glyphSize + 8);
    return {side, side};
}

void TransportNavButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(kDisabledOpacity);
    m_press.apply(painter);
    // The fallback is looked up here, not stored, so an unset tint follows the theme at the next
    // paint.
    const QColor ink = m_tint.isValid() ? m_tint : olvex::OlvexTheme::textSecondary(this);
    QRectF glyph(0, 0, m_glyphSize, m_glyphSize);
    glyph.moveCenter(QRectF(rect()).center());
    olvex::OlvexIcons::paint(painter, glyph, m_symbol, ink);
}

} // namespace varnel
