#pragma once

#include <QStyledItemDelegate>

namespace varnel {

// The data roles a queue row is drawn from (the Up Next list and the video folder queue).
namespace QueueRowRole {
enum : int {
    // Qt::DisplayRole holds the title (a file name for videos).
    Artist = Qt::UserRole + 1, // second line; none for videos
    DurationText,              // trailing time; none for videos
    IsCurrent,
    LeadText,   // the position number, on rows that are not current
    LeadSymbol, // the glyph on the current row
};
}

// The lead-column roles every queue model answers alike: whether `row` is the current one, its
// number when it isn't, and `currentSymbol` when it is; an invalid value for any other role.
QVariant queueLeadData(int role, int row, bool current, const QString& currentSymbol);

// Paints one queue row: the 14-wide lead (a number in the secondary colour, or the current
// row's glyph in the accent colour), the title (semibold on the current row) over the artist,
// the duration at the trailing edge, on an accent wash with rounded corners for the current
// row. All rows are the same height. Main thread.
class QueueRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace varnel
