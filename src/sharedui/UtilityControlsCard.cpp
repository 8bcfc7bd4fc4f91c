/*
 * Paints a translucent rounded panel behind a vertical layout, and holds the accent that outlines
 * it. The accent is one value shared by the whole application and read again at each paint;
 * setting it requests no repaint, so a card already on screen takes the new colour when it is next
 * painted.
 */
#include "sharedui/UtilityControlsCard.h"

#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QPainter>
#include <QVBoxLayout>

#include <optional>

namespace olvex {

namespace {

std::optional<QColor> g_olvexAccent;

constexpr double kCardRadius = 12;
constexpr double kCardFillOpacity = 0.5;
constexpr double kCardBorderOpacity = 0.2;

} // namespace

namespace OlvexAssetColor {
QColor olvexAccent(const QWidget* drawnIn) { return g_olvexAccent.value_or(OlvexTheme::accent(drawnIn)); }
void setOlvexAccent(const QColor& color) { g_olvexAccent = color; }
} // namespace OlvexAssetColor

UtilityControlsCard::UtilityControlsCard(QWidget* parent)
    : QWidget(parent)
    , m_content(new QVBoxLayout(this))
{
    m_content->setContentsMargins(14, 14, 14, 14);
    m_content->setSpacing(12);
    m_content->setAlignment(Qt::AlignTop | Qt::AlignLeft);
}

void UtilityControlsCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen straddles its path, so a card 100 wide is outlined from 0.5 to 99.5 and the
    // stroke stays inside.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    fillRoundedRect(painter, box, kCardRadius, withOpacity(OlvexTheme::chrome(this), kCardFillOpacity));
    strokeRoundedRect(painter, box, kCardRadius,
                      QPen(withOpacity(OlvexAssetColor::olvexAccent(this), kCardBorderOpacity), 1));
}

} // namespace olvex
