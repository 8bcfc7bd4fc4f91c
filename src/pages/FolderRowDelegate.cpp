/*
 * Draws the folder tree's rows in two layouts, one for folders and one for tracks, and supplies
 * their heights and tool tips. Row content is fetched from FolderTreeModel by row number, so the
 * view's indexes must correspond to that model's rows. sizeHint adds kRowGap to the height, and
 * paint and artworkRect take it off again, so the three must change together. The same ffmpeg test
 * drives both the dimmed look and the tool tip, which keeps them in agreement.
 */
#include "pages/FolderRowDelegate.h"

#include "library/AudioDecodeTier.h"
#include "pages/FolderTreeModel.h"
#include "pages/LibraryRowArtwork.h"
#include "pages/RowPictures.h"
#include "platform/NumberText.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace varnel {

using namespace olvex;

FolderRowDelegate::FolderRowDelegate(const FolderTreeModel& model, RowPictures& pictures,
                                     std::function<bool()> ffmpegFound, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_pictures(pictures)
    , m_ffmpegFound(std::move(ffmpegFound))
{
}

// Expects the full row rectangle including the gap, and centres the tile in what remains above it.
// Passing a rectangle already shortened by the gap would shift the tile upwards.
QRect FolderRowDelegate::artworkRect(const QRect& rowRect, int depth)
{
    const int left = rowRect.left() + leadingInset(false, depth);
    return QRect(left, rowRect.top() + (rowRect.height() - kRowGap - kArtworkSide) / 2, kArtworkSide, kArtworkSide);
}

QString FolderRowDelegate::trackHelpText(const QString& path, bool needsFFmpeg)
{
    return needsFFmpeg ? path + QStringLiteral(" — install ffmpeg (status bar → Tools) to play this container") : path;
}

// The order matters: ffmpegFound is asked only for videoPending paths, and an empty function
// counts as ffmpeg being present. The answer is not cached, so a later repaint picks up a change.
bool FolderRowDelegate::needsFFmpeg(const QString& path) const
{
    return decode_tier::forPath(path) == AudioDecodeTier::videoPending && m_ffmpegFound && !m_ffmpegFound();
}

QSize FolderRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const bool folder = m_model.row(index.row()).isFolder();
    return QSize(200, (folder ? kFolderRowHeight : kTrackRowHeight) + kRowGap);
}

void FolderRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const FolderTreeModel::Row& row = m_model.row(index.row());
    // Colours follow the page: the view's own palette is transparent, which reads as dark.
    const QWidget* widget = option.widget && option.widget->parentWidget() ? option.widget->parentWidget() : option.widget;
    const bool hovering = option.state & QStyle::State_MouseOver;
    // Leaves the gap at the bottom unpainted, so the highlights of neighbouring rows do not touch.
    QRectF rect = QRectF(option.rect).adjusted(0, 0, 0, -kRowGap);
    // Each way out of this function needs a matching restore, including the early return for
    // folders; otherwise the font, pen or opacity would leak into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor secondary = OlvexTheme::textSecondary(widget);
    const QColor primary = OlvexTheme::textPrimary(widget);

    if (row.isFolder()) {
        const FolderNode& node = *row.folder;
        const bool expanded = m_model.isExpanded(node.id);
        if (hovering)
            fillRoundedRect(*painter, rect, 6, QColor(255, 255, 255, int(0.06 * 255)));
        // x runs along the row as a cursor: 10 for the chevron plus 7, then 12 for the folder icon
        // plus 7, so the name starts 36 after the inset.
        double x = rect.left() + leadingInset(true, row.depth);
        const double middle = rect.center().y();
        // Moves the origin to the chevron's centre so that the quarter turn spins it in place,
        // from pointing right to pointing down. The inner restore brings back row coordinates for
        // the folder icon.
        painter->save();
        painter->translate(x + 5, middle);
        if (expanded)
            painter->rotate(90);
        OlvexIcons::paint(*painter, QRectF(-5, -5, 10, 10), OlvexSymbol("chevron.right"), secondary);
        painter->restore();
        x += 10 + 7;
        OlvexIcons::paint(*painter, QRectF(x, middle - 6, 12, 12), expanded ? OlvexSymbol("folder.fill") : OlvexSymbol("folder"),
                          OlvexTheme::accent(widget));
        x += 12 + 7;
        const QString count = QString::number(node.totalTrackCount);
        const QFont countFont = withTabularDigits(olvexFont(10.5));
        // The count is measured first because the name gets only the space left over.
        const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
        const double right = rect.right() - 10;
        painter->setFont(countFont);
        painter->setPen(secondary);
        painter->drawText(QRectF(right - countWidth, rect.top(), countWidth, rect.height()), Qt::AlignVCenter | Qt::AlignRight, count);
        const QFont nameFont = olvexFont(12, QFont::Medium);
        painter->setFont(nameFont);
        painter->setPen(primary);
        // With right at 290, a count 18 wide and x at 46, the name gets 290 - 18 - 6 - 46 = 220.
        // The clamp keeps a very narrow row from producing a negative width.
        const double nameWidth = std::max(0.0, right - countWidth - 6 - x);
        painter->drawText(QRectF(x, rect.top(), nameWidth, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetricsF(nameFont).elidedText(node.name, Qt::ElideRight, nameWidth));
        painter->restore();
        return;
    }

    const Track& track = *row.track;
    const bool current = m_model.currentTrackID() == track.id;
    const bool dimmed = needsFFmpeg(track.id);
    // The current track's tint takes precedence over the hover tint, so the two are never stacked.
    if (current)
        fillRoundedRect(*painter, rect, 6, withOpacity(OlvexTheme::accent(widget), 0.12));
    else if (hovering)
        fillRoundedRect(*painter, rect, 6, QColor(255, 255, 255, int(0.06 * 255)));
    // Set after the background, so the highlight keeps its strength while the artwork and the
    // texts fade.
    if (dimmed)
        painter->setOpacity(0.55);
    const QRect tile = artworkRect(option.rect, row.depth);
    // The hover state covers the whole row, so the tile needs its own test against the cursor,
    // mapped into the viewport coordinates that option.rect uses. The cast requires option.widget
    // to be an item view.
    const bool tileHovered = hovering && option.widget
                             && tile.contains(static_cast<const QAbstractItemView*>(option.widget)->viewport()->mapFromGlobal(QCursor::pos()));
    paintRowArtwork(*painter, QRectF(tile), track, m_pictures.picture(track), tileHovered, widget);

    const double right = rect.right() - 10;
    QString trailing;
    QFont trailingFont = withTabularDigits(olvexFont(10.5));
    // The ffmpeg notice takes the place of the duration. A track with no known duration shows
    // nothing here, and its trailing width stays 0.
    if (dimmed) {
        trailing = QStringLiteral("NEEDS FFMPEG");
        trailingFont = withTabularDigits(olvexFont(10.5, QFont::ExtraBold));
        trailingFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    } else if (track.durationSeconds > 0) {
        trailing = formatDuration(track.durationSeconds);
    }
    double trailingWidth = 0;
    if (!trailing.isEmpty()) {
        // Measured after the weight and letter spacing are set, since both change the width.
        trailingWidth = QFontMetricsF(trailingFont).horizontalAdvance(trailing);
        painter->setFont(trailingFont);
        painter->setPen(secondary);
        painter->drawText(QRectF(right - trailingWidth, rect.top(), trailingWidth, rect.height()), Qt::AlignVCenter | Qt::AlignRight,
                          trailing);
    }
    // QRect::right() is the last pixel inside, hence the + 1: a tile at 20 and 32 wide has right()
    // 51, its edge is at 52, and the text starts at 60.
    const double x = tile.right() + 1 + 8;
    const double width = std::max(0.0, right - trailingWidth - 6 - x);
    const QFont nameFont = olvexFont(13, current ? QFont::DemiBold : QFont::Normal);
    const QFont subtitleFont = olvexFont(12);
    const QString subtitle = decode_tier::isVideoFile(track.id) ? QStringLiteral("Video") : track.artist;
    const double nameHeight = QFontMetricsF(nameFont).height();
    const double subtitleHeight = QFontMetricsF(subtitleFont).height();
    // Centres the two lines and the 1 pixel between them as one block: heights of 16 and 15 around
    // a centre of 20 give a top of 4.
    const double top = rect.center().y() - (nameHeight + 1 + subtitleHeight) / 2;
    painter->setFont(nameFont);
    painter->setPen(primary);
    // Shows the file name taken from the path, not the track's title.
    painter->drawText(QRectF(x, top, width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(nameFont).elidedText(QFileInfo(track.id).fileName(), Qt::ElideRight, width));
    painter->setFont(subtitleFont);
    painter->setPen(secondary);
    painter->drawText(QRectF(x, top + nameHeight + 1, width, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(subtitleFont).elidedText(subtitle, Qt::ElideRight, width));
    painter->restore();
}

bool FolderRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (!index.isValid() || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const FolderTreeModel::Row& row = m_model.row(index.row());
    // Returning false reports the event as unhandled, so folder rows show no tip from here.
    if (row.isFolder())
        return false;
    QToolTip::showText(event->globalPos(), plainToolTip(trackHelpText(row.track->id, needsFFmpeg(row.track->id))), view);
    return true;
}

} // namespace varnel
