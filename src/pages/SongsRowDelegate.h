#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace varnel {

class RowPictures;
class SongsModel;

// Paints the cells of the Songs table: the title cell (row artwork over a hover play glyph,
// title over artist), plain texts, the time in tabular digits, five stars and the plays.
// A click on a star or on the artwork is reported; everything else is the table's. Main thread.
class SongsRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 38;
    static constexpr double kStarSize = 11;
    static constexpr double kStarSpacing = 1;

    SongsRowDelegate(const SongsModel& model, RowPictures& pictures, QObject* parent = nullptr);

    // The star (1…5) under `x` in a rating cell starting at `cellLeft`; 0 for none.
    static int starAt(double x, double cellLeft);
    static QRect artworkRect(const QRect& cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void starClicked(int row, int star);
    void artworkClicked(int row);

private:
    const SongsModel& m_model;
    RowPictures& m_pictures;
};

} // namespace varnel
