/*
 * Shows the source's queue as a clickable list with a position text above it. The source's changed
 * signal drives two separate paths: the model's follow updates the rows, and the pane's refresh
 * updates the position text. Both read the queue afresh, so neither depends on the other running
 * first. A click goes back to the source by row number, which works because rows and queue indexes
 * are the same.
 */
#include "pages/VideoUpNextPane.h"

#include "pages/NowPlayingVideoSource.h"
#include "pages/QueueRowDelegate.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

namespace varnel {

VideoQueueModel::VideoQueueModel(NowPlayingVideoSource& video, QObject* parent)
    : QAbstractListModel(parent)
    , m_video(video)
{
    connect(&video, &NowPlayingVideoSource::changed, this, &VideoQueueModel::follow);
    follow();
}

int VideoQueueModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a row has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_ids.size());
}

QVariant VideoQueueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // An empty m_current equals no row, so without a current index no row is marked.
    const bool current = m_current == index.row();
    switch (role) {
    case Qt::DisplayRole:
        return QFileInfo(m_ids[static_cast<size_t>(index.row())]).fileName();
    default:
        return queueLeadData(role, index.row(), current,
                             m_playing ? olvex::OlvexSymbol("play.fill") : olvex::OlvexSymbol("pause.fill"));
    }
}

// Brings the model's copy of the queue in line with the source, telling views as little as
// possible. data() reads only this copy, so rows and count agree between two signals.
void VideoQueueModel::follow()
{
    const PlaybackQueue<Track>& queue = m_video.queue();
    // Folder queues are short: comparing their ids on each change is cheap.
    bool same = m_ids.size() == queue.items.size();
    for (size_t i = 0; same && i < m_ids.size(); ++i)
        same = m_ids[i] == queue.items[i].id;
    if (!same) {
        beginResetModel();
        m_ids.clear();
        for (const Track& track : queue.items)
            m_ids.push_back(track.id);
        // Set inside the reset, so views that read again after endResetModel find the new mark
        // along with the new rows.
        m_current = queue.currentIndex;
        m_playing = m_video.isPlaying();
        endResetModel();
        return;
    }
    const std::optional<qint64> before = m_current;
    const bool playing = m_video.isPlaying();
    if (before == queue.currentIndex && playing == m_playing)
        return;
    m_current = queue.currentIndex;
    m_playing = playing;
    // Moving from row 2 to row 3 repaints both. When only the playing state changes, both entries
    // are the same row. Empty or out-of-range indexes are skipped.
    for (const std::optional<qint64>& row : {before, m_current}) {
        if (row && *row >= 0 && *row < rowCount()) {
            const QModelIndex changed = index(static_cast<int>(*row));
            emit dataChanged(changed, changed);
        }
    }
}

VideoUpNextPane::VideoUpNextPane(NowPlayingVideoSource& video, QWidget* parent)
    : QWidget(parent)
    , m_video(video)
{
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(16, 10, 16, 10);
    QFont heading = olvex::withTabularDigits(olvex::olvexFont(10.5, QFont::Black));
    heading.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    const QColor secondary = olvex::OlvexTheme::textSecondary(this);
    header->addWidget(olvex::plainLabel(QStringLiteral("UP NEXT"), heading, secondary, this));
    header->addStretch(1);
    m_position = olvex::plainLabel(QString(), olvex::withTabularDigits(olvex::olvexFont(10.5)), secondary, this);
    header->addWidget(m_position);
    column->addLayout(header);

    m_list = new QListView(this);
    // A view takes ownership of neither its model nor its delegate; making the list their parent
    // ties their lifetime to it.
    m_list->setModel(new VideoQueueModel(video, m_list));
    m_list->setItemDelegate(new QueueRowDelegate(m_list));
    // Lets the view measure one row for all, so the delegate must give every row the same height.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    // Without tracking, the view gets move events only while a button is held.
    m_list->setMouseTracking(true);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { m_video.playQueueItem(index.row()); });
    auto* listMargins = new QVBoxLayout();
    listMargins->setContentsMargins(8, 0, 8, 8);
    listMargins->addWidget(m_list);
    column->addLayout(listMargins, 1);

    connect(&video, &NowPlayingVideoSource::changed, this, &VideoUpNextPane::refresh);
    refresh();
}

void VideoUpNextPane::refresh()
{
    const std::optional<QString> text = queuePositionText(m_video.queue());
    m_position->setText(text.value_or(QString()));
    m_position->setVisible(text.has_value());
}

QString VideoUpNextPane::positionText() const
{
    // isVisibleTo ignores whether the pane itself is on screen, so the text can be read before the
    // pane is shown.
    return m_position->isVisibleTo(this) ? m_position->text() : QString();
}

void VideoUpNextPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.14)));
}

} // namespace varnel
