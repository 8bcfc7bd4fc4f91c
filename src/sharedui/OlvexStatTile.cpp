/*
 * Draws a symbol, a figure and a caption as a left-aligned stack at fixed offsets from the top.
 * The size hint and the painting both build on labelTop() and the same fonts, so a change to the
 * spacing or to a font reaches both. A new figure is stored, put into the accessible name and
 * repainted.
 */
#include "sharedui/OlvexStatTile.h"

#include "sharedui/OlvexCinema.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTokens.h"

#include <QPainter>

#include <cmath>

namespace olvex {

namespace {

constexpr double kPadding = 16;
constexpr double kSpacing = 8;
constexpr double kSymbolSize = 17;
constexpr double kRadius = 14;

QFont labelFont() { return OlvexDisplayFont::plain(13); }

} // namespace

OlvexStatTile::OlvexStatTile(const QString& systemImage, const QString& value, const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_systemImage(systemImage)
    , m_value(value)
    , m_label(label)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(value + QLatin1Char(' ') + label);
}

void OlvexStatTile::setValue(const QString& value)
{
    m_value = value;
    setAccessibleName(value + QLatin1Char(' ') + m_label);
    update();
}

double OlvexStatTile::labelTop() const
{
    // Uses the line height of the figure's font, not the text itself. With a line height of 34 the
    // caption starts at 16 + 17 + 8 + 34 + 8 = 83.
    return kPadding + kSymbolSize + kSpacing + QFontMetricsF(OlvexDisplayFont::statValue()).height() + kSpacing;
}

QSize OlvexStatTile::sizeHint() const
{
    const QFontMetricsF value(OlvexDisplayFont::statValue());
    const QFontMetricsF label(labelFont());
    // The wider of figure and caption sets the width.
    const double width = std::max(value.horizontalAdvance(m_value), label.horizontalAdvance(m_label)) + 2 * kPadding;
    return QSizeF(std::ceil(width), std::ceil(labelTop() + label.height() + kPadding)).toSize();
}

void OlvexStatTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px outline on whole pixels: in a tile 100 wide the box
    // runs from 0.5 to 99.5, and the stroke covers the first and last pixel columns instead of
    // being half clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    fillRoundedRect(painter, box, kRadius, OlvexSemantic::cinemaRaised.color());
    strokeRoundedRect(painter, box, kRadius, QPen(OlvexCinema::hairline(), 1));

    OlvexIcons::paint(painter, QRectF(kPadding, kPadding, kSymbolSize, kSymbolSize), m_systemImage,
                      OlvexSemantic::cinemaAccent.color());
    const QFont valueFont = OlvexDisplayFont::statValue();
    // The same sum as the start of labelTop(); the two must change together or the figure and the
    // caption drift apart.
    const double valueTop = kPadding + kSymbolSize + kSpacing;
    const double inner = width() - 2 * kPadding;
    painter.setFont(valueFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(kPadding, valueTop, inner, QFontMetricsF(valueFont).height()),
                     Qt::AlignLeft | Qt::TextSingleLine, m_value);
    painter.setFont(labelFont());
    painter.setPen(OlvexCinema::secondaryText());
    painter.drawText(QRectF(kPadding, labelTop(), inner, QFontMetricsF(labelFont()).height()),
                     Qt::AlignLeft | Qt::TextSingleLine, m_label);
}

} // namespace olvex
