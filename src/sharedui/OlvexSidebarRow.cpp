/*
 * Paints a sidebar button whose selected state is its own flag, separate from the checked state of
 * QAbstractButton; a click does not change it, the owner does through setSelected(). The presence
 * of a symbol decides the font, the colours and the left offset of the title. Measuring and
 * painting take the title font from the same method, so they have to keep using it to agree.
 */
#include "sharedui/OlvexSidebarRow.h"

#include "sharedui/OlvexCinema.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace olvex {

namespace {

constexpr double kPaddingX = 12;
constexpr double kPaddingY = 8;
constexpr double kRadius = 10;
constexpr double kIconColumn = 22;
constexpr double kIconSize = 17;
constexpr double kSpacing = 10;
constexpr double kOutlineWidth = 0.75;

} // namespace

OlvexSidebarRow::OlvexSidebarRow(const QString& title, const QString& systemImage, QWidget* parent)
    : QAbstractButton(parent)
    , m_systemImage(systemImage)
{
    setText(title);
    setShortcut(QKeySequence()); // the text is plain: no "&" mnemonic
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OlvexSidebarRow::setSelected(bool selected)
{
    m_selected = selected;
    // With a symbol the selected title is heavier and so wider, which changes the size hint.
    updateGeometry();
    update();
}

QFont OlvexSidebarRow::titleFont() const
{
    if (m_systemImage.isEmpty())
        return OlvexType::body();
    return olvexFont(15.5, m_selected ? QFont::DemiBold : QFont::Normal);
}

QSize OlvexSidebarRow::sizeHint() const
{
    // With a symbol, a title 80 wide and 18.4 high gives 80 + 32 + 24 = 136 by 18.4 + 16 = 34.4,
    // rounded up to 35.
    const QFontMetricsF metrics(titleFont());
    const double icon = m_systemImage.isEmpty() ? 0 : kIconColumn + kSpacing;
    const double height = std::max(metrics.height(), m_systemImage.isEmpty() ? 0.0 : kIconSize);
    return QSizeF(std::ceil(metrics.horizontalAdvance(text()) + icon + 2 * kPaddingX), std::ceil(height + 2 * kPaddingY))
        .toSize();
}

bool OlvexSidebarRow::hitButton(const QPoint& pos) const
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // Tests the centre of the pixel against the rounded shape, so the cut-off corners do not
    // react: (0, 0) is tested as (0.5, 0.5), which lies outside the 10 px arc.
    return shape.contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void OlvexSidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const QColor gold = OlvexSemantic::cinemaAccent.color();
    if (m_selected) {
        QLinearGradient fill(0, 0, 1, 0);
        // Coordinates 0 to 1 span the painted shape, so the fade runs from left to right at
        // whatever width the row has.
        fill.setCoordinateMode(QGradient::ObjectMode);
        fill.setColorAt(0, withOpacity(gold, 0.32));
        fill.setColorAt(1, withOpacity(gold, 0.18));
        fillRoundedRect(painter, box, kRadius, fill);
        strokeRoundedRectInside(painter, box, kRadius, QPen(gold, kOutlineWidth));
    } else if (isDown()) {
        fillRoundedRect(painter, box, kRadius, withOpacity(Qt::white, 0.08));
    }

    double x = kPaddingX;
    QColor titleColor = OlvexTheme::textPrimary(this);
    if (!m_systemImage.isEmpty()) {
        const QColor iconColor = m_selected ? OlvexSemantic::cinemaAccentBright.color() : OlvexCinema::secondaryText();
        // Centres the 17 px symbol in its 22 px column: x is 12 + 2.5 = 14.5.
        const QRectF icon(x + (kIconColumn - kIconSize) / 2, (box.height() - kIconSize) / 2, kIconSize, kIconSize);
        OlvexIcons::paint(painter, icon, m_systemImage, iconColor);
        x += kIconColumn + kSpacing;
        titleColor = m_selected ? QColor(Qt::white) : OlvexCinema::secondaryText();
    }
    painter.setFont(titleFont());
    painter.setPen(titleColor);
    // With a symbol the title starts at 12 + 22 + 10 = 44, so a row 200 wide leaves it 144; longer
    // text is elided to that width.
    const QRectF textBox(x, 0, box.width() - x - kPaddingX, box.height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(titleFont()).elidedText(text(), Qt::ElideRight, textBox.width()));
}

} // namespace olvex
