/*
 * Keeps tracks in an SQLite table, with a DatabaseQueue as the path to the connection.
 * Constructing the database opens the queue and brings the schema up to date in one write
 * transaction, so the other functions can rely on the table being there. Those functions take the
 * connection the queue hands them and keep no state between calls. Dates are written as
 * fixed-width UTC text by one function and checked by its counterpart. Loading one row and loading
 * all of them go through the same row decoder.
 */
#include "library/LibraryDatabase.h"

#include "library/StoredTrackRows.h"
#include "library/TrackRowDecoder.h"
#include "platform/AppPaths.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace varnel {
namespace {

// The access layer's record of applied migrations, kept in the same file.
constexpr const char* kMigrationsTable =
    "CREATE TABLE IF NOT EXISTS varnel_migrations (identifier TEXT NOT NULL PRIMARY KEY)";

struct Migration {
    const char* identifier;
    const char* sql;
};

// Applied in array order, and each identifier is recorded once its SQL has run. A file that
// already has the identifier skips the entry, so editing the SQL of a recorded entry changes
// nothing in that file; a schema change needs a new entry at the end.
constexpr Migration kMigrations[] = {
    {"v1", "CREATE TABLE track ("
           "id TEXT NOT NULL PRIMARY KEY, "
           "title TEXT NOT NULL, "
           "artist TEXT NOT NULL, "
           "album TEXT NOT NULL, "
           "genre TEXT NOT NULL, "
           "durationSeconds DOUBLE NOT NULL, "
           "rating INTEGER NOT NULL DEFAULT 0, "
           "playCount INTEGER NOT NULL DEFAULT 0, "
           "addedAt DATETIME NOT NULL)"},
};

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
qint64 daysFromCivil(qint64 year, unsigned month, unsigned day)
{
    // Years are counted from March, which puts the leap day last: January and February belong to
    // the year before.
    year -= month <= 2;
    // Division truncates towards zero, so a negative year is shifted first to round down: January
    // of year 0 becomes year -1 and lands in era -1, as year 399 of it.
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // Days since 1 March: March gives (153 * 0 + 2) / 5 = 0 and January, as month 10, gives 306.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 the year is 1969, the era 4, the year of era 369 and the day of era 135080; 4
    // * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<qint64>(dayOfEra) - 719468;
}

// Reads exactly `count` characters, so the caller must have checked the length. Signs and spaces
// are refused; after a failure `value` holds only the digits read so far.
bool digits(const char* text, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

LibraryDatabase::LibraryDatabase(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!AppPaths::ensureFolder(folder))
        throw DatabaseError(QStringLiteral("Couldn't create the folder %1.").arg(folder));
    m_queue = std::make_unique<DatabaseQueue>(path);
    // One transaction covers all migrations and their records, so a failure leaves neither a
    // half-made schema nor a record of it.
    m_queue->write([](SqliteConnection& db) { migrate(db); });
}

void LibraryDatabase::migrate(SqliteConnection& db)
{
    db.execute(kMigrationsTable);
    // Prepared only now because SQLite can't compile a statement against a table that doesn't
    // exist yet.
    SqliteStatement applied(db, "SELECT 1 FROM varnel_migrations WHERE identifier = ?");
    SqliteStatement record(db, "INSERT INTO varnel_migrations (identifier) VALUES (?)");
    for (const Migration& migration : kMigrations) {
        const QString identifier = QString::fromLatin1(migration.identifier);
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        applied.reset();
        applied.bind(1, identifier);
        if (applied.step())
            continue;
        db.execute(migration.sql);
        record.reset();
        record.bind(1, identifier);
        record.step();
    }
}

QString LibraryDatabase::formatDate(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The length is checked first, which keeps every fixed index below within the text.
std::optional<QDateTime> LibraryDatabase::parseDate(const char* text, int size)
{
    // "yyyy-MM-dd HH:mm:ss.SSS"
    if (size != 23 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':'
        || text[19] != '.') {
        return std::nullopt;
    }
    int year, month, day, hour, minute, second, millisecond;
    if (!digits(text, 4, year) || !digits(text + 5, 2, month) || !digits(text + 8, 2, day)
        || !digits(text + 11, 2, hour) || !digits(text + 14, 2, minute) || !digits(text + 17, 2, second)
        || !digits(text + 20, 3, millisecond) || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23
        || minute > 59 || second > 60) {
        return std::nullopt;
    }
    // The day was checked against 31, not the month's length, so 2023-02-30 counts on to 2 March;
    // a second of 60 likewise carries into the next minute.
    const qint64 days = daysFromCivil(year, unsigned(month), unsigned(day));
    const qint64 msecs = ((days * 24 + hour) * 60 + minute) * 60'000LL + second * 1000LL + millisecond;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

// Statements are prepared once and reused for the whole list. A path that occurs twice is inserted
// the first time and found the second, so the later tags win while the first one's rating, play
// count and date stay.
void LibraryDatabase::upsert(SqliteConnection& db, const QList<Track>& tracks)
{
    SqliteStatement find(db, "SELECT rating, playCount, addedAt FROM track WHERE id = ?");
    SqliteStatement insert(db, "INSERT INTO track (id, title, artist, album, genre, durationSeconds, rating, "
                               "playCount, addedAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    SqliteStatement update(db, "UPDATE track SET title = ?, artist = ?, album = ?, genre = ?, durationSeconds = ?, "
                               "rating = ?, playCount = ?, addedAt = ? WHERE id = ?");
    for (const Track& track : tracks) {
        find.reset();
        find.bind(1, track.id);
        if (find.step()) {
            // Keep what the user and time gave the row; take the new tags. A stored value that
            // can't be read is replaced by the new row's, which makes the row readable again.
            const qint64 rating = find.isNull(0) ? track.rating : find.integer(0);
            const qint64 playCount = find.isNull(1) ? track.playCount : find.integer(1);
            QString addedAt = formatDate(track.addedAt);
            if (!find.isNull(2)) {
                const auto [date, size] = find.utf8(2);
                // Parsing serves only as a test: the stored text itself is written back, so a
                // readable date stays unchanged.
                if (parseDate(date, size))
                    addedAt = QString::fromUtf8(date, size);
            }
            update.reset();
            update.bind(1, track.title);
            update.bind(2, track.artist);
            update.bind(3, track.album);
            update.bind(4, track.genre);
            update.bind(5, track.durationSeconds);
            update.bind(6, rating);
            update.bind(7, playCount);
            update.bind(8, addedAt);
            // The id comes last here, following the placeholders of the UPDATE, whereas the INSERT
            // takes it first.
            update.bind(9, track.id);
            update.step();
        } else {
            insert.reset();
            insert.bind(1, track.id);
            insert.bind(2, track.title);
            insert.bind(3, track.artist);
            insert.bind(4, track.album);
            insert.bind(5, track.genre);
            insert.bind(6, track.durationSeconds);
            insert.bind(7, track.rating);
            insert.bind(8, track.playCount);
            insert.bind(9, formatDate(track.addedAt));
            insert.step();
        }
    }
}

void LibraryDatabase::prune(SqliteConnection& db, const QSet<QString>& keep)
{
    // By rowid, so that a row without an id (it names no file) goes too.
    QList<qint64> doomed;
    {
        // The ids are collected and this statement closed before anything is deleted, since
        // changing a table while a SELECT steps through it leaves open which rows SQLite still
        // visits. An empty `keep` dooms every row.
        SqliteStatement ids(db, "SELECT rowid, id FROM track");
        while (ids.step()) {
            if (ids.isNull(1) || !keep.contains(ids.text(1)))
                doomed.append(ids.integer(0));
        }
    }
    SqliteStatement remove(db, "DELETE FROM track WHERE rowid = ?");
    for (const qint64 rowid : doomed) {
        remove.reset();
        remove.bind(1, rowid);
        remove.step();
    }
}

QList<Track> LibraryDatabase::fetchAllTracks(SqliteConnection& db, qsizetype* unreadableRows)
{
    qsizetype expectedRows = 0;
    {
        // The largest rowid bounds the row count and, unlike count(*), costs no table scan.
        SqliteStatement last(db, "SELECT max(rowid) FROM track");
        // An empty table yields one row holding NULL. The cap of 4194304 keeps a few rows with
        // huge rowids from inflating the estimate.
        if (last.step() && !last.isNull(0))
            expectedRows = qsizetype(std::min<qint64>(last.integer(0), 1 << 22));
    }
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db.handle(), StoredTrackRows::kSelect, -1, &rows, nullptr) != SQLITE_OK)
        db.fail("prepare");
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owner(rows, sqlite3_finalize);

    // This thread steps through the table and copies the rows out; the decoder turns them into
    // tracks meanwhile. A failing step drops the decoder, which stops its thread.
    TrackRowDecoder decoder(expectedRows);
    StoredTrackRows batch;
    int status;
    while ((status = sqlite3_step(rows)) == SQLITE_ROW) {
        batch.append(rows);
        // The full batch is traded for the one to fill next.
        if (batch.isFull())
            batch = decoder.handOver(std::move(batch));
    }
    // The loop also ends on an error, and without this check a partial list would pass for the
    // whole table.
    if (status != SQLITE_DONE)
        db.fail("step");
    // The last batch, usually only part full, goes in here.
    return decoder.finish(std::move(batch), unreadableRows);
}

std::optional<Track> LibraryDatabase::fetchTrack(SqliteConnection& db, const QString& id)
{
    sqlite3_stmt* row = nullptr;
    if (sqlite3_prepare_v2(db.handle(), StoredTrackRows::kSelectById, -1, &row, nullptr) != SQLITE_OK)
        db.fail("prepare");
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owner(row, sqlite3_finalize);
    const QByteArray utf8 = id.toUtf8();
    // The length is in UTF-8 bytes, not QString characters, and SQLITE_TRANSIENT makes SQLite take
    // its own copy.
    if (sqlite3_bind_text(row, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        db.fail("bind");

    // The same decoding as a whole load, so the row reads exactly as a reload would give it.
    StoredTrackRows batch;
    // One step is enough, because `id` is the primary key.
    const int status = sqlite3_step(row);
    if (status == SQLITE_ROW)
        batch.append(row);
    else if (status != SQLITE_DONE)
        db.fail("step");
    // Without a row the batch stays empty, so a missing path and a row the decoder leaves out both
    // end as an empty list.
    QList<Track> tracks = TrackRowDecoder(1).finish(std::move(batch), nullptr);
    if (tracks.isEmpty())
        return std::nullopt;
    return std::move(tracks.first());
}

void LibraryDatabase::setRating(SqliteConnection& db, qint64 rating, const QString& id)
{
    SqliteStatement update(db, "UPDATE track SET rating = ? WHERE id = ?");
    update.bind(1, rating);
    update.bind(2, id);
    update.step();
}

void LibraryDatabase::incrementPlayCount(SqliteConnection& db, const QString& id)
{
    // SQLite does the addition on the stored value, so queued calls add up: two calls on a count
    // of 4 give 6.
    SqliteStatement update(db, "UPDATE track SET playCount = playCount + 1 WHERE id = ?");
    update.bind(1, id);
    update.step();
}

} // namespace varnel
