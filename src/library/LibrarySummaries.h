#pragma once

#include "library/Track.h"

#include <QHash>
#include <QList>
#include <QString>

namespace varnel {

// The browse pages' aggregates and the songs order and filter. Pure functions of the tracks;
// any thread.

// An artist or genre with its number of tracks.
struct NameSummary {
    QString name; // exactly as stored
    qsizetype trackCount = 0;

    friend bool operator==(const NameSummary&, const NameSummary&) = default;

    // One summary per group, in no particular order.
    static QList<NameSummary> summaries(const QHash<QString, QList<Track>>& groups);
    // By lower-cased name in the plain order, stable; names differing only in case stay apart.
    static void sortByName(QList<NameSummary>& summaries);
    // The genres of the tracks (exact text, case matters; empty genres left out), sorted.
    static QList<NameSummary> genres(const QList<Track>& tracks);
    // The artists of the tracks, sorted.
    static QList<NameSummary> artists(const QList<Track>& tracks);
};

struct AlbumSummary {
    static constexpr const char* kVariousArtists = "Various Artists";

    QString id; // the album name
    QString album;
    QString artist; // the one artist of all its tracks, else "Various Artists"
    qsizetype trackCount = 0;
    double totalDurationSeconds = 0;

    friend bool operator==(const AlbumSummary&, const AlbumSummary&) = default;

    static AlbumSummary summarize(const QString& album, const QList<Track>& tracks);
};

// Tracks grouped by their exact album / artist text.
QHash<QString, QList<Track>> groupByAlbum(const QList<Track>& tracks);
QHash<QString, QList<Track>> groupByArtist(const QList<Track>& tracks);

// The songs order: lower-cased artist, then album, then title, in the plain order.
bool libraryOrder(const Track& a, const Track& b);
// The tracks stably sorted by libraryOrder, lower-casing each field once.
QList<Track> sortedInLibraryOrder(QList<Track> tracks);

// The tracks whose title, artist, album or genre contains the query, trimmed, without regard
// to case; all of them for a blank query. The path is not searched.
QList<Track> filterTracks(const QList<Track>& tracks, const QString& query);

} // namespace varnel
