#pragma once

#include "library/LibraryRows.h"
#include "library/Track.h"
#include "mediatools/TagReader.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <ostream>

#include <sqlite3.h>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace varnel::test {

// The ffprobe tag reader the application hands to the library.
inline library_rows::TagProbe ffprobeTags()
{
    return [](const QString& path) { return TagReader::readBlocking(path); };
}

inline Track makeTrack(const QString& id, const QString& title = QStringLiteral("Title"),
                       const QString& artist = QStringLiteral("Artist"), const QString& album = QStringLiteral("Album"),
                       const QString& genre = QString(), double durationSeconds = 60)
{
    Track track;
    track.id = id;
    track.title = title;
    track.artist = artist;
    track.album = album;
    track.genre = genre;
    track.durationSeconds = durationSeconds;
    track.addedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    return track;
}

// Runs SQL on an open plain connection; returns the rows as "a|b|c" lines.
inline QStringList rowsOf(sqlite3* db, const QString& sql)
{
    QStringList rows;
    sqlite3_exec(
        db, sql.toUtf8().constData(),
        [](void* out, int count, char** values, char**) {
            QStringList fields;
            for (int i = 0; i < count; ++i)
                fields << (values[i] ? QString::fromUtf8(values[i]) : QStringLiteral("NULL"));
            static_cast<QStringList*>(out)->append(fields.join(u'|'));
            return 0;
        },
        &rows, nullptr);
    return rows;
}

// Runs SQL on the file through a second, plain connection; returns the rows as "a|b|c" lines.
inline QStringList rawQuery(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    QStringList rows;
    if (sqlite3_open(file.toUtf8().constData(), &db) == SQLITE_OK)
        rows = rowsOf(db, sql);
    sqlite3_close(db);
    return rows;
}

// Another program's hold on the library file: a second connection inside a write transaction,
// so the library's writes wait (busy) until release() or destruction; reads still go through.
class HeldDatabase {
public:
    explicit HeldDatabase(const QString& file)
    {
        sqlite3_open(file.toUtf8().constData(), &m_db);
        sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    ~HeldDatabase() { release(); }
    HeldDatabase(const HeldDatabase&) = delete;
    HeldDatabase& operator=(const HeldDatabase&) = delete;

    // Rows as rawQuery gives them, read inside the hold.
    QStringList query(const QString& sql) { return rowsOf(m_db, sql); }
    void release()
    {
        if (!m_db)
            return;
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    sqlite3* m_db = nullptr;
};

} // namespace varnel::test
