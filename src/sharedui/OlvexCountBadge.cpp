/*
 * Draws a number centred on a capsule that grows with its text. The size hint and the painting use
 * the same font, so the measured width fits what is drawn.
 */
#include "sharedui/OlvexCountBadge.h"

#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTokens.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace olvex {

namespace {

constexpr double kMinSide = 22;
constexpr double kPaddingX = 7;

QFont badgeFont() { return withTabularDigits(olvexFont(12, QFont::Bold)); }

} // namespace

OlvexCountBadge::OlvexCountBadge(std::int64_t count, QWidget* parent)
    : QWidget(parent)
    , m_count(count)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

void OlvexCountBadge::setCount(std::int64_t count)
{
    m_count = count;
    setAccessibleName(text());
    updateGeometry();
    // A new number of the same width leaves the geometry unchanged, so the repaint has to be
    // requested as well.
    update();
}

QString OlvexCountBadge::text() const { return QString::number(m_count); }

QSize OlvexCountBadge::sizeHint() const
{
    const QFontMetricsF metrics(badgeFont());
    // Text 8 px wide needs 8 + 14 = 22, just the minimum; text 20.5 px wide gives 21 + 14 = 35.
    return QSizeF(std::max(kMinSide, std::ceil(metrics.horizontalAdvance(text())) + 2 * kPaddingX),
                  std::max(kMinSide, std::ceil(metrics.height())))
        .toSize();
}

void OlvexCountBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the height as radius gives round ends, and a circle when both sides are equal.
    fillRoundedRect(painter, rect(), height() / 2.0, OlvexSemantic::cinemaAccent.color());
    painter.setFont(badgeFont());
    painter.setPen(OlvexSemantic::cinemaOnAccent.color());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace olvex
