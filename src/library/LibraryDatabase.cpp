#include "library/LibraryDatabase.h"

#include "platform/AppPaths.h"

#include <QFileInfo>

#include <cstring>

namespace varnel {
namespace {

// The access layer's record of applied migrations, kept in the same file.
constexpr const char* kMigrationsTable =
    "CREATE TABLE IF NOT EXISTS varnel_migrations (identifier TEXT NOT NULL PRIMARY KEY)";

struct Migration {
    const char* identifier;
    const char* sql;
};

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
    year -= month <= 2;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<qint64>(dayOfEra) - 719468;
}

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
    m_queue->write([](SqliteConnection& db) { migrate(db); });
}

void LibraryDatabase::migrate(SqliteConnection& db)
{
    db.execute(kMigrationsTable);
    SqliteStatement applied(db, "SELECT 1 FROM varnel_migrations WHERE identifier = ?");
    SqliteStatement record(db, "INSERT INTO varnel_migrations (identifier) VALUES (?)");
    for (const Migration& migration : kMigrations) {
        const QString identifier = QString::fromLatin1(migration.identifier);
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
    const qint64 days = daysFromCivil(year, unsigned(month), unsigned(day));
    const qint64 msecs = ((days * 24 + hour) * 60 + minute) * 60'000LL + second * 1000LL + millisecond;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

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
            // Keep what the user and time gave the row; take the new tags.
            const qint64 rating = find.integer(0);
            const qint64 playCount = find.integer(1);
            const QString addedAt = find.text(2);
            update.reset();
            update.bind(1, track.title);
            update.bind(2, track.artist);
            update.bind(3, track.album);
            update.bind(4, track.genre);
            update.bind(5, track.durationSeconds);
            update.bind(6, rating);
            update.bind(7, playCount);
            update.bind(8, addedAt);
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
    QList<QString> doomed;
    {
        SqliteStatement ids(db, "SELECT id FROM track");
        while (ids.step()) {
            QString id = ids.text(0);
            if (!keep.contains(id))
                doomed.append(std::move(id));
        }
    }
    SqliteStatement remove(db, "DELETE FROM track WHERE id = ?");
    for (const QString& id : doomed) {
        remove.reset();
        remove.bind(1, id);
        remove.step();
    }
}

namespace {

// The last value read from one column. Neighbouring rows usually share artist, album, genre
// and date added (one scan adds a folder at a time), so they share one string.
struct RepeatedColumn {
    QByteArray bytes;
    QString text;

    bool matches(const char* data, int size) const
    {
        return bytes.size() == size && std::memcmp(bytes.constData(), data, size_t(size)) == 0;
    }
    const QString& take(const char* data, int size)
    {
        if (!matches(data, size)) {
            bytes = QByteArray(data, size);
            text = QString::fromUtf8(data, size);
        }
        return text;
    }
};

} // namespace

QList<Track> LibraryDatabase::fetchAllTracks(SqliteConnection& db)
{
    QList<Track> tracks;
    SqliteStatement rows(db, "SELECT id, title, artist, album, genre, durationSeconds, rating, playCount, addedAt "
                             "FROM track");
    RepeatedColumn artist, album, genre;
    QByteArray lastDateText;
    QDateTime lastDate;
    while (rows.step()) {
        Track& track = tracks.emplaceBack();
        track.id = rows.text(0);
        track.title = rows.text(1);
        const auto take = [&](int column, RepeatedColumn& repeated) {
            const auto [data, size] = rows.utf8(column);
            return repeated.take(data, size);
        };
        track.artist = take(2, artist);
        track.album = take(3, album);
        track.genre = take(4, genre);
        track.durationSeconds = rows.real(5);
        track.rating = rows.integer(6);
        track.playCount = rows.integer(7);
        const auto [date, size] = rows.utf8(8);
        if (lastDateText.size() != size || std::memcmp(lastDateText.constData(), date, size_t(size)) != 0) {
            const auto addedAt = parseDate(date, size);
            if (!addedAt) {
                throw DatabaseError(QStringLiteral("The stored row for %1 has an unreadable date added: %2")
                                        .arg(track.id, QString::fromUtf8(date, size)));
            }
            lastDateText = QByteArray(date, size);
            lastDate = *addedAt;
        }
        track.addedAt = lastDate;
    }
    return tracks;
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
    SqliteStatement update(db, "UPDATE track SET playCount = playCount + 1 WHERE id = ?");
    update.bind(1, id);
    update.step();
}

} // namespace varnel
