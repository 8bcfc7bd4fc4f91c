#pragma once

#include "library/DatabaseQueue.h"
#include "library/Track.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

namespace varnel {

// The one persistent store of tracks: an SQLite file with the single table `track`, created
// by the migration "v1". The library model owns the one instance and is the only writer.
//
// Threads: the statics below run inside functions given to `dbQueue().write` / `read`, on
// the queue's own thread, with the connection the queue passes in. Every failure throws
// DatabaseError; a failing write is rolled back whole.
class LibraryDatabase {
public:
    // Creates the parent folder, opens or creates the file and applies the migrations not yet
    // recorded. Throws DatabaseError.
    explicit LibraryDatabase(const QString& path);

    DatabaseQueue& dbQueue() { return *m_queue; }

    // Stores each track in list order: a new path is inserted as given; an existing row takes
    // the new title, artist, album, genre and duration and keeps its rating, play count and
    // date added (each from the given track when the stored one can't be read). Write.
    static void upsert(SqliteConnection& db, const QList<Track>& tracks);
    // Deletes every row whose id is not in `keep`, and rows without an id. Write.
    static void prune(SqliteConnection& db, const QSet<QString>& keep);
    // Every row, in the table's natural order (no ORDER BY). Read. A column that can't be read
    // takes the fallback a new row gets (the file name as title, "Unknown Artist", "Unknown
    // Album", empty genre, 0); a row without an id or a readable date added is left out and
    // counted in `unreadableRows`. Only SQLite errors throw.
    static QList<Track> fetchAllTracks(SqliteConnection& db, qsizetype* unreadableRows = nullptr);
    // The row of one path, read as fetchAllTracks reads it; nothing when the path has no row
    // or its row would be left out. Read.
    static std::optional<Track> fetchTrack(SqliteConnection& db, const QString& id);
    // No clamping here; a path without a row changes nothing. Write.
    static void setRating(SqliteConnection& db, qint64 rating, const QString& id);
    static void incrementPlayCount(SqliteConnection& db, const QString& id);

    // The stored form of `addedAt`: "yyyy-MM-dd HH:mm:ss.SSS" in UTC.
    static QString formatDate(const QDateTime& date);
    // Nothing when the text isn't of that form.
    static std::optional<QDateTime> parseDate(const char* utf8, int size);

private:
    static void migrate(SqliteConnection& db);

    std::unique_ptr<DatabaseQueue> m_queue;
};

} // namespace varnel
