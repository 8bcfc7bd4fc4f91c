/*
 * Keeps a small copy of the player's state (revision, row count, current row, playing) and reads
 * the items themselves from the player. Every transport announcement runs follow, which compares
 * the copy with the player and tells the views no more than what differs.
 */
#include "pages/UpNextModel.h"

#include "pages/QueueRowDelegate.h"
#include "platform/NumberText.h"
#include "playback/PlayerModel.h"
#include "sharedui/OlvexIcons.h"

namespace varnel {

UpNextModel::UpNextModel(PlayerModel& player, QObject* parent)
    : QAbstractListModel(parent)
    , m_player(player)
    , m_revision(player.queueRevision())
    , m_current(player.queue().currentIndex)
    , m_playing(player.state() == PlaybackState::Playing)
    , m_count(player.queue().count())
{
    connect(&player, &TransportSource::transportChanged, this, &UpNextModel::follow);
}

int UpNextModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_count);
}

QVariant UpNextModel::data(const QModelIndex& index, int role) const
{
    const PlaybackQueue<Track>& queue = m_player.queue();
    // Checked against the live queue, not m_count, because the queue may have shrunk before follow
    // has caught up.
    if (!index.isValid() || index.row() >= queue.count())
        return {};
    const Track& track = queue.items[static_cast<size_t>(index.row())];
    const bool current = m_current == index.row();
    switch (role) {
    case Qt::DisplayRole:
        return track.title;
    case QueueRowRole::Artist:
        return track.artist;
    case QueueRowRole::DurationText:
        return formatDuration(track.durationSeconds);
    default:
        return queueLeadData(role, index.row(), current,
                             m_playing ? olvex::OlvexSymbol("speaker.wave.2.fill") : olvex::OlvexSymbol("pause.fill"));
    }
}

void UpNextModel::follow()
{
    const PlaybackQueue<Track>& queue = m_player.queue();
    if (m_player.queueRevision() != m_revision) {
        // The row count changes only between the begin and end calls, as Qt requires of a reset.
        beginResetModel();
        m_revision = m_player.queueRevision();
        m_count = queue.count();
        m_current = queue.currentIndex;
        m_playing = m_player.state() == PlaybackState::Playing;
        endResetModel();
        ++m_resets;
        return;
    }
    const std::optional<qint64> current = queue.currentIndex;
    const bool playing = m_player.state() == PlaybackState::Playing;
    if (current == m_current && playing == m_playing)
        return;
    // The new state is stored before the signals, since views may read data in answer. A move from
    // row 2 to row 3 announces 2, then 3; an unset or out-of-range row is skipped.
    const std::optional<qint64> before = m_current;
    m_current = current;
    m_playing = playing;
    for (const std::optional<qint64>& row : {before, current}) {
        if (row && *row >= 0 && *row < m_count) {
            const QModelIndex changed = index(static_cast<int>(*row));
            emit dataChanged(changed, changed);
        }
    }
}

} // namespace varnel
