#pragma once

#include "library/Track.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace varnel {

// The Songs table: the source's music in the songs order (lower-cased artist, album, title;
// stable), narrowed to the filter. The source is sorted once per change of its tracks, with
// each field lower-cased once and kept; a new filter is one pass over those kept texts
// (filtering a stably sorted list gives the rows a filter-then-sort would). When the tracks
// change but keep their ids and order keys (a rating, a play count) the rows update in place.
// Main thread only.
class SongsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Title, Artist, Album, Genre, Time, Rating, Plays, ColumnCount };
    static const QStringList& headers();
    // "—" for no plays, else the count.
    static QString playsText(qint64 playCount);
    // The rating after a click on star `star` (1…5): 0 when it is the current rating.
    static qint64 ratingAfterClick(qint64 current, int star);

    using QAbstractTableModel::QAbstractTableModel;

    // The music to list (the library's audio tracks, or Secure Mode's private music).
    void setSource(const QList<Track>& tracks);
    void setFilter(const QString& query);
    // One source track changed in place (a rating, a play count): its row shows the new values
    // without a new sort. A track not in the source changes nothing. False, with nothing
    // changed, when the track's sort or filter texts differ from those held: set the source
    // again.
    bool updateTrack(const Track& track);

    const QList<Track>& rows() const { return m_rows; }
    const Track& track(int row) const { return m_rows[row]; }
    qsizetype sourceSize() const { return qsizetype(m_source.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Entry {
        Track track;
        QString artist, album, title, genre; // lower-cased
    };
    void refilter();
    // The same tracks in the same order with the same texts (a rating or play count changed):
    // updates the entries and the visible rows in place. False when anything else changed.
    bool updateInPlace(const QList<Track>& tracks);

    std::vector<Entry> m_source; // sorted
    std::vector<std::size_t> m_sortedIndexOf; // source position -> index in m_source
    QString m_needle;
    QList<Track> m_rows;
};

} // namespace varnel
