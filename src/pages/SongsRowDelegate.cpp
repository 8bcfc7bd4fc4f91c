/*
 * Draws each cell of the song table straight from the model's track or the cell's display text,
 * and turns plain left clicks on a star or the artwork into signals carrying the row. Painting and
 * hit testing share the same geometry: artworkRect for the tile, and the padding and star sizes
 * for the rating. A change to one side must be made to the other, or clicks land beside what is
 * drawn. The model and the picture store are borrowed references and must outlive the delegate's
 * use.
 */
#include "pages/SongsRowDelegate.h"

#include "pages/LibraryRowArtwork.h"
#include "pages/RowPictures.h"
#include "pages/SongsModel.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>

namespace varnel {

using namespace olvex;

namespace {

// Pixels kept free at both sides of a cell. starAt adds the same amount, so the stars are hit
// where they are drawn.
constexpr int kCellPadding = 6;

void drawLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    painter.setFont(font);
    painter.setPen(color);
    // Elided with the font it is drawn in, so the shortened text fits the width.
    painter.drawText(rect, alignment, QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width()));
}

} // namespace

SongsRowDelegate::SongsRowDelegate(const SongsModel& model, RowPictures& pictures, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_pictures(pictures)
{
}

int SongsRowDelegate::starAt(double x, double cellLeft)
{
    const double offset = x - cellLeft - kCellPadding;
    // Needed before the cast, which rounds towards zero: an offset of -3 would otherwise come out
    // as star 1.
    if (offset < 0)
        return 0;
    // Each star owns 12 pixels, its 11 plus the gap after it. Offset 11.5 is still star 1, 12 is
    // star 2, and 60 gives 6, which is past the last star and returns 0.
    const int star = int(offset / (kStarSize + kStarSpacing)) + 1;
    return star <= 5 ? star : 0;
}

QRect SongsRowDelegate::artworkRect(const QRect& cell)
{
    // A 28-pixel tile centred in the row: in a height of 38 it starts 5 pixels down.
    return QRect(cell.left() + kCellPadding, cell.top() + (cell.height() - 28) / 2, 28, 28);
}

QSize SongsRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(64, kRowHeight);
}

void SongsRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Colours follow the page: the view's own palette is transparent, which reads as dark.
    const QWidget* widget = option.widget && option.widget->parentWidget() ? option.widget->parentWidget() : option.widget;
    // Looked up by row in the model held here, so the view must show that model directly, without
    // a sorting or filtering proxy between them.
    const Track& track = m_model.track(index.row());
    const QRectF cell = QRectF(option.rect).adjusted(kCellPadding, 0, -kCellPadding, 0);
    const QColor primary = OlvexTheme::textPrimary(widget);
    const QColor secondary = OlvexTheme::textSecondary(widget);
    // The view uses one painter for many cells, so pen, font and hints are put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Selection wins over hover; a selected row under the mouse gets just the accent tint.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, withOpacity(OlvexTheme::accent(widget), 0.22));
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, QColor(255, 255, 255, int(0.04 * 255)));

    switch (index.column()) {
    case SongsModel::Title: {
        const QRect tile = artworkRect(option.rect);
        bool tileHovered = false;
        // The cell rectangle is in viewport coordinates, so the cursor is mapped there before the
        // test.
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
            tileHovered = tile.contains(view->viewport()->mapFromGlobal(QCursor::pos()));
        paintRowArtwork(*painter, QRectF(tile), track, m_pictures.picture(track), tileHovered, widget);
        // QRect's right edge is the last pixel inside, hence the extra 1 before the 8-pixel gap. A
        // tile from 6 to 33 puts the text at 42. The width stops at zero when the column is
        // narrower than that.
        const QRectF texts(tile.right() + 1 + 8, cell.top(), std::max(0.0, cell.right() - tile.right() - 9), cell.height());
        const QFont titleFont = olvexFont(13);
        const QFont artistFont = olvexFont(12);
        const double titleHeight = QFontMetricsF(titleFont).height();
        const double artistHeight = QFontMetricsF(artistFont).height();
        // Centres the two lines and the 1-pixel gap as one block: heights of 16 and 15 make 32, so
        // the title starts 16 above the middle.
        const double top = texts.center().y() - (titleHeight + 1 + artistHeight) / 2;
        drawLine(*painter, QRectF(texts.left(), top, texts.width(), titleHeight), track.title, titleFont, primary);
        drawLine(*painter, QRectF(texts.left(), top + titleHeight + 1, texts.width(), artistHeight), track.artist, artistFont,
                 secondary);
        break;
    }
    case SongsModel::Artist:
    case SongsModel::Album:
    case SongsModel::Genre:
        drawLine(*painter, cell, index.data().toString(), olvexFont(13), primary);
        break;
    case SongsModel::Time:
        // Digits of equal width keep the times aligned from row to row.
        drawLine(*painter, cell, index.data().toString(), withTabularDigits(olvexFont(10.5)), primary);
        break;
    case SongsModel::Rating:
        for (int star = 1; star <= 5; ++star) {
            // Steps by the same 12 pixels as starAt, so star 3 starts 24 pixels into the padded
            // cell. A rating of 3 fills stars 1 to 3 and outlines the rest.
            const QRectF box(cell.left() + (star - 1) * (kStarSize + kStarSpacing), cell.center().y() - kStarSize / 2, kStarSize,
                             kStarSize);
            if (track.rating >= star)
                OlvexIcons::paint(*painter, box, OlvexSymbol("star.fill"), OlvexTheme::accent(widget));
            else
                OlvexIcons::paint(*painter, box, OlvexSymbol("star"), withOpacity(secondary, 0.5));
        }
        break;
    case SongsModel::Plays:
        drawLine(*painter, cell, index.data().toString(), olvexFont(13), secondary);
        break;
    default:
        break;
    }
    painter->restore();
}

bool SongsRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Clicks with Ctrl or Shift are left to the table for extending the selection.
        if (mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier) {
            if (index.column() == SongsModel::Rating) {
                // A click beside the stars gives 0 and falls through to the base class like any
                // other.
                if (const int star = starAt(mouse->position().x(), option.rect.left()); star > 0) {
                    emit starClicked(index.row(), star);
                    return true;
                }
            } else if (index.column() == SongsModel::Title && artworkRect(option.rect).contains(mouse->position().toPoint())) {
                emit artworkClicked(index.row());
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace varnel
