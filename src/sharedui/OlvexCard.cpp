/*
 * Stacks a title label over a content layout and paints the card behind them. The layout margins
 * include the shadow margins, and cardRect takes the same margins off, which keeps the controls
 * inside the painted surface. The static paintCard draws from the bottom up: shadow, surface,
 * highlight, border.
 */
#include "sharedui/OlvexCard.h"

#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace olvex {

OlvexCard::OlvexCard(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(this))
    , m_content(new QVBoxLayout)
{
    auto* layout = new QVBoxLayout(this);
    const int pad = int(kPadding);
    // The content starts 14 + 12 = 26 px from the left, 7 + 12 = 19 px from the top and ends 21 +
    // 12 = 33 px above the bottom.
    layout->setContentsMargins(kShadowMargins + QMargins(pad, pad, pad, pad));
    layout->setSpacing(int(kSpacing));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(OlvexType::headline());
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, OlvexTheme::textPrimary(this));
    m_title->setPalette(palette);
    layout->addWidget(m_title);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(int(kSpacing));
    layout->addLayout(m_content);
    setTitle(title);
}

void OlvexCard::setTitle(const QString& title)
{
    m_title->setText(title);
    // A hidden label takes neither room nor spacing in the layout, so a card without a title
    // starts with its content.
    m_title->setVisible(!title.isEmpty());
}

QString OlvexCard::title() const { return m_title->text(); }

QRectF OlvexCard::cardRect() const { return QRectF(rect()).marginsRemoved(kShadowMargins.toMarginsF()); }

void OlvexCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCard(painter, cardRect(), this);
}

void OlvexCard::paintCard(QPainter& painter, const QRectF& card, const QWidget* drawnIn)
{
    const double radius = OlvexTheme::cornerRadius;
    // The 14 and the offset of 7 match kShadowMargins: 14 − 7 = 7 above and 14 + 7 = 21 below.
    // Change them together.
    paintSoftShadow(painter, card, radius, 14, QPointF(0, 7), withOpacity(Qt::black, 0.22));
    fillRoundedRect(painter, card, radius, OlvexTheme::surface(drawnIn));
    QLinearGradient raised(0, 0, 0, 1);
    raised.setCoordinateMode(QGradient::ObjectMode);
    raised.setColorAt(0, OlvexTheme::surfaceRaised(drawnIn));
    raised.setColorAt(1, withOpacity(OlvexTheme::surfaceRaised(drawnIn), 0));
    fillRoundedRect(painter, card, radius, raised);
    strokeRoundedRect(painter, card, radius, flatPen(OlvexTheme::border(drawnIn), 1));
}

} // namespace olvex
