/*
 * Paints a short text on a capsule, with one tone colour serving both the text and, made fainter,
 * the fill. A new text alters the size as well as the picture, while a new tone only needs a
 * repaint.
 */
#include "sharedui/OlvexStatusPill.h"

#include "sharedui/OlvexCinema.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTokens.h"

#include <QPainter>

#include <cmath>

namespace olvex {

namespace {

// Shared by sizeHint() and paintEvent(), which must measure and draw with the same font.
QFont pillFont() { return olvexFont(12.5, QFont::DemiBold); }

} // namespace

QColor OlvexStatusPill::toneColor(Tone tone)
{
    switch (tone) {
    case Tone::good:
        return OlvexSemantic::cinemaGood.color();
    case Tone::warn:
        return OlvexSemantic::cinemaWarn.color();
    case Tone::bad:
        return OlvexSemantic::cinemaBad.color();
    case Tone::info:
        return OlvexSemantic::cinemaInfo.color();
    // Neutral leaves the switch for the return below, which also covers a value outside the enum.
    case Tone::neutral:
        break;
    }
    return OlvexCinema::secondaryText();
}

OlvexStatusPill::OlvexStatusPill(const QString& text, Tone tone, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_tone(tone)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void OlvexStatusPill::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void OlvexStatusPill::setTone(Tone tone)
{
    m_tone = tone;
    update();
}

QSize OlvexStatusPill::sizeHint() const
{
    const QFontMetricsF metrics(pillFont());
    // Leaves 10 px at each side and 4 above and below: text 50.4 by 15.1 gives 71 by 24.
    return QSizeF(std::ceil(metrics.horizontalAdvance(m_text)) + 20, std::ceil(metrics.height()) + 8).toSize();
}

void OlvexStatusPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = toneColor(m_tone);
    // Half the height as radius makes the ends semicircles, 12 px for a pill 24 high.
    fillRoundedRect(painter, rect(), height() / 2.0, withOpacity(color, 0.15));
    painter.setFont(pillFont());
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

} // namespace olvex
