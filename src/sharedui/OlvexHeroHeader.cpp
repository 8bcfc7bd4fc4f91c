/*
 * Paints a header of fixed height: a ground colour, optional art faded into it, then the title and
 * subtitle stacked up from the bottom edge. The texts are not child widgets; paintEvent breaks
 * them into lines each time with titleLines() and subtitleLines(). Both take their width from
 * textWidth(), which leaves room for whatever m_trailing holds at the lower right. The setters
 * therefore only store their value and request a repaint.
 */
#include "sharedui/OlvexHeroHeader.h"

#include "sharedui/OlvexCinema.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTokens.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace olvex {

namespace {

constexpr int kPaddingX = 26;
constexpr int kPaddingBottom = 14;
constexpr double kTitleSpacing = 10;
constexpr double kMinTrailingGap = 16;
// The limit applies to title and subtitle separately, so up to four lines can be drawn.
constexpr int kMaxLines = 2;

} // namespace

OlvexHeroHeader::OlvexHeroHeader(const QString& title, const std::optional<QString>& subtitle, const QImage& art,
                                 QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_subtitle(subtitle)
    , m_art(art)
    , m_trailingBox(new QWidget(this))
    , m_trailing(new QHBoxLayout)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(kPaddingX, 0, kPaddingX, kPaddingBottom);
    // The stretch takes the free width and pushes the trailing box to the right edge.
    outer->addStretch(1);
    outer->addWidget(m_trailingBox, 0, Qt::AlignBottom);
    m_trailing->setContentsMargins(0, 0, 0, 0);
    m_trailingBox->setLayout(m_trailing);
}

void OlvexHeroHeader::setTitle(const QString& title)
{
    m_title = title;
    update();
}

void OlvexHeroHeader::setSubtitle(const std::optional<QString>& subtitle)
{
    m_subtitle = subtitle;
    update();
}

void OlvexHeroHeader::setArt(const QImage& art)
{
    m_art = art;
    update();
}

// At a width of 800 with a trailing box 120 wide, 800 - 52 - 136 leaves 612; with an empty box no
// gap is reserved and 748 remain. The lower bound of 1 keeps the width positive in a very narrow
// header.
double OlvexHeroHeader::textWidth() const
{
    const bool hasTrailing = m_trailing->count() > 0;
    const double trailing = hasTrailing ? m_trailingBox->sizeHint().width() + kMinTrailingGap : 0;
    return std::max(1.0, width() - 2.0 * kPaddingX - trailing);
}

QStringList OlvexHeroHeader::titleLines() const
{
    return elideToLines(m_title, OlvexDisplayFont::hero(), textWidth(), kMaxLines);
}

QStringList OlvexHeroHeader::subtitleLines() const
{
    if (!m_subtitle)
        return {};
    return elideToLines(*m_subtitle, OlvexDisplayFont::subtitle(), textWidth(), kMaxLines);
}

void OlvexHeroHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), OlvexSemantic::cinemaGround.color());

    // The art is faded in a layer of its own, because DestinationIn on the widget's painter would
    // also erase the ground already painted there.
    if (!m_art.isNull()) {
        const qreal ratio = devicePixelRatioF();
        // The layer has device pixels for sharpness, while its pixel ratio lets the drawing below
        // keep to logical coordinates.
        QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        QPainter art(&layer);
        art.setRenderHint(QPainter::SmoothPixmapTransform);
        QSizeF fill = m_art.size();
        // Expanding covers the whole header without distorting the art. The side that is too long
        // gets a negative offset below, so it is cropped equally at both ends.
        fill.scale(size(), Qt::KeepAspectRatioByExpanding);
        art.drawImage(QRectF(QPointF((width() - fill.width()) / 2, (height() - fill.height()) / 2), fill), m_art);
        // Invisible at the left edge, full at the top right, fading out over the lower half.
        art.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        // In ObjectMode the coordinates run from 0 to 1 across the filled rectangle. Each fill
        // multiplies the layer's alpha by the gradient's, so a point halfway across and three
        // quarters down keeps 0.5 * 0.5 = 0.25 of its opacity.
        QLinearGradient across(0, 0, 1, 0);
        across.setCoordinateMode(QGradient::ObjectMode);
        across.setColorAt(0, Qt::transparent);
        across.setColorAt(1, Qt::black);
        art.fillRect(rect(), across);
        QLinearGradient down(0, 0, 0, 1);
        down.setCoordinateMode(QGradient::ObjectMode);
        down.setColorAt(0, Qt::black);
        down.setColorAt(0.5, Qt::black);
        down.setColorAt(1, Qt::transparent);
        art.fillRect(rect(), down);
        // Painting on the layer has to end before the layer is drawn as an image.
        art.end();
        painter.drawImage(QPointF(0, 0), layer);
    }

    const QFont titleFont = OlvexDisplayFont::hero();
    const QFont subtitleFont = OlvexDisplayFont::subtitle();
    const QStringList title = titleLines();
    const QStringList subtitle = subtitleLines();
    const double titleLine = QFontMetricsF(titleFont).height();
    const double subtitleLine = QFontMetricsF(subtitleFont).height();
    // Works upward from the bottom padding to find the top of the first title line. With two title
    // lines of 40 and one subtitle line of 20, y is height() - 14 - 20 - 10 - 80, or height() -
    // 124.
    double y = height() - kPaddingBottom - subtitleLine * double(subtitle.size())
               - (subtitle.isEmpty() ? 0 : kTitleSpacing) - titleLine * double(title.size());
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    for (const QString& line : title) {
        painter.drawText(QRectF(kPaddingX, y, textWidth(), titleLine), Qt::AlignLeft | Qt::TextSingleLine, line);
        y += titleLine;
    }
    if (!subtitle.isEmpty()) {
        // Matches the gap subtracted for y above; both apply only when there are subtitle lines,
        // so the last line ends at the bottom padding either way.
        y += kTitleSpacing;
        painter.setFont(subtitleFont);
        painter.setPen(OlvexCinema::secondaryText());
        for (const QString& line : subtitle) {
            painter.drawText(QRectF(kPaddingX, y, textWidth(), subtitleLine), Qt::AlignLeft | Qt::TextSingleLine, line);
            y += subtitleLine;
        }
    }
}

} // namespace olvex
