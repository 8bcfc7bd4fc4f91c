#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace varnel {

class FolderTreeModel;
class RowPictures;

// Paints both kinds of rows of the folder tree from FolderTreeModel: a folder row (chevron,
// folder symbol, name, track count; indented depth × 18 + 8) and a track row (row artwork,
// file name over the artist or "Video", duration or "NEEDS FFMPEG"; indented depth × 18 + 24,
// tinted when it is the current track, dimmed while it needs ffmpeg). Main thread.
class FolderRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kFolderRowHeight = 26;
    static constexpr int kTrackRowHeight = 36;
    static constexpr int kRowGap = 1;
    static constexpr int kArtworkSide = 28;

    // `ffmpegFound` is asked only for rows of videos that must be prepared.
    FolderRowDelegate(const FolderTreeModel& model, RowPictures& pictures, std::function<bool()> ffmpegFound,
                      QObject* parent = nullptr);

    static int leadingInset(bool isFolder, int depth) { return depth * 18 + (isFolder ? 8 : 24); }
    // The artwork tile of a track row inside its row rectangle.
    static QRect artworkRect(const QRect& rowRect, int depth);
    // The tooltip of a track: its path, with the install hint while it needs ffmpeg.
    static QString trackHelpText(const QString& path, bool needsFFmpeg);
    bool needsFFmpeg(const QString& path) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    const FolderTreeModel& m_model;
    RowPictures& m_pictures;
    std::function<bool()> m_ffmpegFound;
};

} // namespace varnel
