/*
 * Presents a track list as a flat table, sorted by artist, album and title and narrowed by a text
 * filter. m_source holds all the tracks in sorted order with lower-case copies of their text;
 * m_rows holds those that match the filter, in the same order. A new source first tries an update
 * in place, which emits dataChanged for altered rows only, and otherwise sorts again and resets
 * the model. m_sortedIndexOf links positions in the given list to positions in m_source and must
 * be rebuilt with it.
 */
#include "pages/SongsModel.h"

#include "platform/NumberText.h"
#include "sharedui/OlvexText.h"

#include <algorithm>

namespace varnel {

// headerData() indexes this list by section, so it needs one name per column, in column order.
const QStringList& SongsModel::headers()
{
    static const QStringList names{QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Album"),
                                   QStringLiteral("Genre"), QStringLiteral("Time"),   QStringLiteral("Rating"),
                                   QStringLiteral("Plays")};
    return names;
}

QString SongsModel::playsText(qint64 playCount)
{
    return playCount == 0 ? QStringLiteral("—") : QString::number(playCount);
}

qint64 SongsModel::ratingAfterClick(qint64 current, int star)
{
    // Clicking the star that equals the current rating clears it: at 3, star 3 gives 0 and star 5
    // gives 5.
    return current == star ? 0 : star;
}

void SongsModel::setSource(const QList<Track>& tracks)
{
    // A model reset makes views drop their selection, so it is kept for changes that can move, add
    // or remove rows.
    if (updateInPlace(tracks))
        return;
    std::vector<Entry> entries;
    entries.reserve(std::size_t(tracks.size()));
    for (const Track& track : tracks)
        entries.push_back(Entry{track, track.artist.toLower(), track.album.toLower(), track.title.toLower(), track.genre.toLower()});
    // Indices are sorted instead of entries so that the given positions stay known. Artists C, A,
    // B give the order 1, 2, 0, and from it m_sortedIndexOf becomes 2, 0, 1: the first given track
    // sits last.
    std::vector<std::size_t> order(entries.size());
    for (std::size_t index = 0; index < order.size(); ++index)
        order[index] = index;
    std::stable_sort(order.begin(), order.end(), [&entries](std::size_t left, std::size_t right) {
        const Entry& a = entries[left];
        const Entry& b = entries[right];
        if (a.artist != b.artist)
            return a.artist < b.artist;
        if (a.album != b.album)
            return a.album < b.album;
        // Tracks equal in all three keep their given order, because the sort is stable.
        return a.title < b.title;
    });
    m_source.clear();
    m_source.reserve(entries.size());
    m_sortedIndexOf.assign(entries.size(), 0);
    for (std::size_t sorted = 0; sorted < order.size(); ++sorted) {
        m_sortedIndexOf[order[sorted]] = sorted;
        // Each index occurs once in the order, so no entry is moved from twice.
        m_source.push_back(std::move(entries[order[sorted]]));
    }
    refilter();
}

// Returns false when the list must be sorted and filtered again. That is so when the number of
// tracks, an id at some position, or one of the four texts used for sorting and filtering differs,
// and also when nothing is held yet.
bool SongsModel::updateInPlace(const QList<Track>& tracks)
{
    if (std::size_t(tracks.size()) != m_source.size() || m_source.empty())
        return false;
    // All tracks are checked before the first is written, so a refusal leaves the model untouched.
    for (qsizetype index = 0; index < tracks.size(); ++index) {
        const Track& now = tracks[index];
        const Track& held = m_source[m_sortedIndexOf[std::size_t(index)]].track;
        if (now.id != held.id || now.title != held.title || now.artist != held.artist || now.album != held.album
            || now.genre != held.genre)
            return false;
    }
    bool changed = false;
    for (qsizetype index = 0; index < tracks.size(); ++index) {
        Track& held = m_source[m_sortedIndexOf[std::size_t(index)]].track;
        if (!(held == tracks[index])) {
            held = tracks[index];
            changed = true;
        }
    }
    if (!changed)
        return true;
    // The visible rows are a subsequence of the sorted source: walk both together.
    std::size_t sourceIndex = 0;
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        // The inner loop has no end check. It relies on every row's id being found at or after
        // sourceIndex, which holds because refilter() copies rows in source order and the ids were
        // just compared.
        while (m_source[sourceIndex].track.id != m_rows[row].id)
            ++sourceIndex;
        if (!(m_rows[row] == m_source[sourceIndex].track)) {
            m_rows[row] = m_source[sourceIndex].track;
            emit dataChanged(index(int(row), 0), index(int(row), ColumnCount - 1));
        }
    }
    return true;
}

// Returns false, with nothing changed, when a text differs and the track might sort or match
// differently; the caller then has to set the source anew. An id that isn't held returns true, as
// there is nothing to update.
bool SongsModel::updateTrack(const Track& track)
{
    const auto held =
        std::find_if(m_source.begin(), m_source.end(), [&](const Entry& entry) { return entry.track.id == track.id; });
    if (held == m_source.end())
        return true;
    // A reference into the entry, so the texts must be compared before the track is overwritten.
    const Track& old = held->track;
    if (old.title != track.title || old.artist != track.artist || old.album != track.album || old.genre != track.genre)
        return false;
    held->track = track;
    const auto shown = std::find_if(m_rows.begin(), m_rows.end(), [&](const Track& row) { return row.id == track.id; });
    if (shown != m_rows.end()) {
        *shown = track;
        const int row = int(shown - m_rows.begin());
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
    return true;
}

void SongsModel::setFilter(const QString& query)
{
    // Trimmed and lower-cased like the stored copies; a query of spaces alone becomes empty and
    // matches everything. An unchanged needle returns early and spares a reset.
    const QString needle = query.trimmed().toLower();
    if (needle == m_needle)
        return;
    m_needle = needle;
    refilter();
}

void SongsModel::refilter()
{
    beginResetModel();
    m_rows.clear();
    for (const Entry& entry : m_source) {
        // The whole needle must occur within one field: "abba gold" doesn't match artist "ABBA"
        // with album "Gold".
        if (m_needle.isEmpty() || entry.title.contains(m_needle) || entry.artist.contains(m_needle)
            || entry.album.contains(m_needle) || entry.genre.contains(m_needle))
            m_rows.append(entry.track);
    }
    endResetModel();
}

int SongsModel::rowCount(const QModelIndex& parent) const
{
    // Items have no children, so a valid parent reports no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SongsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SongsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Track& track = m_rows[index.row()];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case Title: return track.title;
        case Artist: return track.artist;
        case Album: return track.album;
        case Genre: return track.genre;
        case Time: return formatDuration(track.durationSeconds);
        case Rating: return track.rating;
        case Plays: return playsText(track.playCount);
        default: return {};
        }
    }
    // The range test needs Title to Genre to be adjacent columns; the tooltip reuses the cell's
    // display text.
    if (role == Qt::ToolTipRole && (index.column() >= Title && index.column() <= Genre))
        return olvex::plainToolTip(data(index, Qt::DisplayRole).toString());
    return {};
}

QVariant SongsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return headers()[section];
    return {};
}

} // namespace varnel
