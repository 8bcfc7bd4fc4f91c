/*
 * Draws a queue row from the model's roles, working inwards from both edges: the lead column on
 * the left, the duration on the right, then the title and artist in what remains. queueLeadData()
 * is the model's side of the lead column, giving a number or a symbol but not both, and paint()
 * relies on that to choose which to draw.
 */
#include "pages/QueueRowDelegate.h"

#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QPainter>

namespace varnel {

QVariant queueLeadData(int role, int row, bool current, const QString& currentSymbol)
{
    switch (role) {
    case QueueRowRole::IsCurrent:
        return current;
    case QueueRowRole::LeadText:
        // Rows count from zero and the shown position from one, so row 0 reads "1".
        return current ? QString() : QString::number(row + 1);
    case QueueRowRole::LeadSymbol:
        return current ? currentSymbol : QString();
    default:
        return {};
    }
}

namespace {
constexpr int kPadX = 8;
constexpr int kPadY = 5;
constexpr int kLeadWidth = 14;
constexpr int kGap = 8;
constexpr int kRowHeight = 38;
constexpr double kSmall = 10.5;
} // namespace

QSize QueueRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Falls back to a width of 200 when the view passes an option without a width.
    return {option.rect.width() > 0 ? option.rect.width() : 200, kRowHeight};
}

void QueueRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QWidget* view = option.widget;
    const bool current = index.data(QueueRowRole::IsCurrent).toBool();
    const QColor accent = olvex::OlvexTheme::accent(view);
    const QColor secondary = olvex::OlvexTheme::textSecondary(view);
    const QColor primary = olvex::OlvexTheme::textPrimary(view);
    // The view shares this painter between rows, so the font, pen and render hint set here are
    // undone by restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Half a unit off the top and bottom leaves a gap of 1 between the washes of neighbouring
    // rows.
    const QRectF row = QRectF(option.rect).adjusted(0, 0.5, 0, -0.5);
    // The current row keeps its accent wash under the pointer; the hover wash is for the other
    // rows.
    if (current)
        olvex::fillRoundedRect(*painter, row, 6, olvex::withOpacity(accent, 0.14));
    else if (option.state & QStyle::State_MouseOver)
        olvex::fillRoundedRect(*painter, row, 6, olvex::withOpacity(primary, 0.05));

    // With the usual height of 38 this leaves 38 - 1 - 2 * 5 = 27 for the text.
    const QRectF content = row.adjusted(kPadX, kPadY, -kPadX, -kPadY);
    const QRectF lead(content.left(), content.top(), kLeadWidth, content.height());
    const QString symbol = index.data(QueueRowRole::LeadSymbol).toString();
    if (!symbol.isEmpty()) {
        QRectF glyph(0, 0, kSmall, kSmall);
        glyph.moveCenter(lead.center());
        olvex::OlvexIcons::paint(*painter, glyph, symbol, accent);
    } else {
        painter->setFont(olvex::withTabularDigits(olvex::olvexFont(kSmall)));
        painter->setPen(secondary);
        painter->drawText(lead, Qt::AlignCenter, index.data(QueueRowRole::LeadText).toString());
    }

    // The right limit for the title and artist; it moves left only when there is a duration to
    // draw.
    double right = content.right();
    const QString duration = index.data(QueueRowRole::DurationText).toString();
    if (!duration.isEmpty()) {
        const QFont mono = olvex::olvexFont(11, QFont::Normal, olvex::OlvexFontDesign::monospaced);
        painter->setFont(mono);
        painter->setPen(secondary);
        const double width = QFontMetricsF(mono).horizontalAdvance(duration);
        painter->drawText(QRectF(right - width, content.top(), width, content.height()), Qt::AlignRight | Qt::AlignVCenter, duration);
        right -= width + 4;
    }

    const double left = lead.right() + kGap;
    // Text starts 8 + 14 + 8 = 30 from the row's left edge. The width is held at zero or more,
    // since a narrow row with a duration could make it negative.
    const QRectF text(left, content.top(), std::max(0.0, right - left), content.height());
    const QFont titleFont = olvex::olvexFont(12, current ? QFont::DemiBold : QFont::Normal);
    const QString artist = index.data(QueueRowRole::Artist).toString();
    // Tests whether the model answers the role, not whether the text is empty: an empty artist
    // string still gets the two-line form, and an invalid value gives a single centred title.
    const bool twoLines = index.data(QueueRowRole::Artist).isValid();
    painter->setFont(titleFont);
    painter->setPen(primary);
    const QFontMetricsF titleMetrics(titleFont);
    const QString title = titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width());
    if (!twoLines) {
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, title);
    } else {
        const QFont artistFont = olvex::withTabularDigits(olvex::olvexFont(kSmall));
        const QFontMetricsF artistMetrics(artistFont);
        // Both lines are centred as one block, so the title's place depends on the artist font's
        // height too.
        const double block = titleMetrics.height() + artistMetrics.height();
        const double top = text.top() + (text.height() - block) / 2;
        painter->drawText(QRectF(text.left(), top, text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        painter->setFont(artistFont);
        painter->setPen(secondary);
        painter->drawText(QRectF(text.left(), top + titleMetrics.height(), text.width(), artistMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, artistMetrics.elidedText(artist, Qt::ElideRight, text.width()));
    }
    painter->restore();
}

} // namespace varnel
