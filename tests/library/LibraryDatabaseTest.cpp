/*
 * Tests the track table through a real SQLite file in a temporary folder. Most tests store tracks
 * with upsert(), read them back with fetch() and compare whole tracks; rawQuery() looks at the
 * same file by its path to check the stored form, or to prepare a file that the class did not make
 * itself. The fixture opens the database at the first call of db(), so a prepared file must be
 * written before that call. The last tests cover files that cannot be opened and the parsing of
 * dates.
 */
#include "library/LibraryDatabase.h"

#include "LibraryTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <thread>

namespace varnel {
namespace {

using test::makeTrack;
using test::rawQuery;

// Gives each test its own folder and a database that is opened on first use.
class LibraryDatabaseTest : public ::testing::Test {
protected:
    // The file lies two folders down, so tests that write it by hand have to make those folders
    // first.
    QString path() const { return m_dir.file(QStringLiteral("nested/Olvex Varnel/library.sqlite")); }
    LibraryDatabase& db()
    {
        // Opening late lets a test prepare the file first, and after m_db.reset() the next call
        // opens it again. There is no lock here, so the database must be open before several
        // threads call db().
        if (!m_db)
            m_db = std::make_unique<LibraryDatabase>(path());
        return *m_db;
    }
    void upsert(const QList<Track>& tracks)
    {
        // The whole list goes into one write, so it is stored completely or not at all.
        db().dbQueue().write([&](SqliteConnection& c) { LibraryDatabase::upsert(c, tracks); });
    }
    QList<Track> fetch()
    {
        return db().dbQueue().read([](SqliteConnection& c) { return LibraryDatabase::fetchAllTracks(c); });
    }
    QStringList ids()
    {
        QStringList out;
        for (const Track& track : fetch())
            out << track.id;
        return out;
    }

    // Declared before m_db so that it is destroyed after it: the database closes while its folder
    // object still exists.
    test::TempDir m_dir;
    std::unique_ptr<LibraryDatabase> m_db;
};

TEST_F(LibraryDatabaseTest, CreatesExactlyTheTrackTable)
{
    // Called for its side effect: it creates the file and runs the migrations before rawQuery()
    // looks at them.
    db();
    // The fields are position, name, type, NOT NULL flag, default and primary-key flag. Thus
    // "6|rating|INTEGER|1|0|0" is a required column with default 0 that is not part of the key.
    EXPECT_EQ(rawQuery(path(), QStringLiteral("PRAGMA table_info(track)")),
              QStringList({QStringLiteral("0|id|TEXT|1|NULL|1"), QStringLiteral("1|title|TEXT|1|NULL|0"),
                           QStringLiteral("2|artist|TEXT|1|NULL|0"), QStringLiteral("3|album|TEXT|1|NULL|0"),
                           QStringLiteral("4|genre|TEXT|1|NULL|0"), QStringLiteral("5|durationSeconds|DOUBLE|1|NULL|0"),
                           QStringLiteral("6|rating|INTEGER|1|0|0"), QStringLiteral("7|playCount|INTEGER|1|0|0"),
                           QStringLiteral("8|addedAt|DATETIME|1|NULL|0")}));
    // Besides the layer's own record of migrations, nothing but the table and SQLite's own
    // primary-key index.
    EXPECT_EQ(rawQuery(path(), QStringLiteral("SELECT type, name FROM sqlite_master ORDER BY name")),
              QStringList({QStringLiteral("index|sqlite_autoindex_track_1"),
                           QStringLiteral("index|sqlite_autoindex_varnel_migrations_1"), QStringLiteral("table|track"),
                           QStringLiteral("table|varnel_migrations")}));
}

TEST_F(LibraryDatabaseTest, StoresValuesInTheirForms)
{
    // Non-ASCII letters and a space in the path and title show that text survives the round trip
    // unchanged.
    Track track = makeTrack(QStringLiteral("/m/ä b.flac"), QStringLiteral("Tïtle"));
    track.durationSeconds = 215.5;
    track.rating = 3;
    track.playCount = 2;
    // The 7 milliseconds must be stored as ".007"; dropping the leading zeros would turn them into
    // 700.
    track.addedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'007, Qt::UTC);
    upsert({track});
    // typeof() gives the type SQLite really stored, which may differ from the declared one. The
    // date is kept as UTC text with milliseconds, so sorting it as text also sorts it by time.
    EXPECT_EQ(rawQuery(path(), QStringLiteral("SELECT typeof(id), typeof(durationSeconds), typeof(rating), "
                                              "typeof(playCount), typeof(addedAt), addedAt FROM track")),
              QStringList({QStringLiteral("text|real|integer|integer|text|2023-11-14 22:13:20.007")}));
    const auto stored = fetch();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0], track); // the date reads back to the same millisecond
}

TEST_F(LibraryDatabaseTest, UpsertKeepsRatingPlayCountAndDateAdded)
{
    Track old = makeTrack(QStringLiteral("/m/a.mp3"), QStringLiteral("Old"));
    old.rating = 4;
    old.playCount = 7;
    old.addedAt = QDateTime::fromMSecsSinceEpoch(1'000'000'000'000, Qt::UTC);
    upsert({old});

    // The same path as a rescan would deliver it: other tags and a new duration, but without the
    // user's rating and play count.
    Track fresh = makeTrack(QStringLiteral("/m/a.mp3"), QStringLiteral("New"), QStringLiteral("New Artist"),
                            QStringLiteral("New Album"), QStringLiteral("Jazz"), 99);
    Track added = makeTrack(QStringLiteral("/m/b.mp3"));
    added.rating = 2;
    added.playCount = 1;
    upsert({fresh, added});

    const auto stored = fetch();
    ASSERT_EQ(stored.size(), 2);
    // Title, artist, album, genre and the 99 seconds come from the second upsert; rating 4, play
    // count 7 and the date come from the row that was already there.
    Track expected = fresh;
    expected.rating = 4;
    expected.playCount = 7;
    expected.addedAt = old.addedAt;
    EXPECT_EQ(stored[0], expected);
    EXPECT_EQ(stored[1], added); // a new path keeps what it was given
}

TEST_F(LibraryDatabaseTest, SamePathTwiceInOneListLeavesOneRow)
{
    // The second entry meets the row the first one just made and is treated as an update, so the
    // later title wins.
    upsert({makeTrack(QStringLiteral("/m/a.mp3"), QStringLiteral("First")),
            makeTrack(QStringLiteral("/m/a.mp3"), QStringLiteral("Second"))});
    const auto stored = fetch();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].title, QStringLiteral("Second"));
}

TEST_F(LibraryDatabaseTest, FetchKeepsNaturalOrderAndPruneKeepsTheSet)
{
    EXPECT_TRUE(fetch().isEmpty());
    // Stored in neither ascending nor descending order, so the expected z, a, m can come from the
    // order of insertion but not from sorting by path.
    upsert({makeTrack(QStringLiteral("/m/z.mp3")), makeTrack(QStringLiteral("/m/a.mp3")),
            makeTrack(QStringLiteral("/m/m.mp3"))});
    EXPECT_EQ(ids(), QStringList({QStringLiteral("/m/z.mp3"), QStringLiteral("/m/a.mp3"), QStringLiteral("/m/m.mp3")}));

    // The set names the paths to keep. One without a row is ignored, so all three rows stay.
    const QSet<QString> all{QStringLiteral("/m/z.mp3"), QStringLiteral("/m/a.mp3"), QStringLiteral("/m/m.mp3"),
                            QStringLiteral("/m/never-stored.mp3")};
    db().dbQueue().write([&](SqliteConnection& c) { LibraryDatabase::prune(c, all); });
    EXPECT_EQ(ids().size(), 3);
    db().dbQueue().write([&](SqliteConnection& c) { LibraryDatabase::prune(c, {QStringLiteral("/m/a.mp3")}); });
    EXPECT_EQ(ids(), QStringList({QStringLiteral("/m/a.mp3")}));
    // An empty set keeps nothing and clears the table, so a caller must not pass one to mean
    // "leave everything".
    db().dbQueue().write([&](SqliteConnection& c) { LibraryDatabase::prune(c, {}); });
    EXPECT_TRUE(ids().isEmpty());
}

// Names that repeat are read once and shared; a name that differs in any byte, or that comes
// back after many others, must still read back exactly as stored.
TEST_F(LibraryDatabaseTest, RepeatedNamesReadBackExactlyWhereverTheyRepeat)
{
    // Both spell the same visible word, one with a single code point for the accented letter and
    // one with a plain e and a combining accent. Normalising either of them would change the
    // stored bytes.
    const QString composed = QStringLiteral("Caf\u00e9");
    const QString decomposed = QStringLiteral("Cafe\u0301");
    // The rows differ in ways a careless comparison would miss: case, a trailing space, a name
    // that is the start of another, an empty field, and one text used as artist in one row and as
    // album in another.
    const struct {
        QString artist;
        QString album;
        QString genre;
    } rows[] = {
        {QStringLiteral("Artist"), QStringLiteral("Album"), QStringLiteral("Rock")},
        {QStringLiteral("artist"), QStringLiteral("Album"), QStringLiteral("Jazz")},
        {QStringLiteral("Artist"), QStringLiteral("Album "), QStringLiteral("Rock")},
        {QStringLiteral("Art"), QStringLiteral("Artist"), QString()},
        {composed, decomposed, QStringLiteral("Rock")},
        {decomposed, composed, QStringLiteral("rock")},
        {QStringLiteral("Artist"), QStringLiteral("Album"), QString()},
        {QString(), QStringLiteral("Album"), QStringLiteral("Jazz")},
    };
    QList<Track> tracks;
    const auto add = [&](const QString& artist, const QString& album, const QString& genre) {
        // The running number makes each path unique. Without it the repeated rows would update the
        // earlier ones instead of adding new ones.
        tracks.append(makeTrack(QStringLiteral("/m/%1.mp3").arg(tracks.size()), QStringLiteral("Title"), artist,
                                album, genre));
    };
    for (const auto& row : rows)
        add(row.artist, row.album, row.genre);
    // More distinct names than are kept at hand, then the first ones again.
    for (int i = 0; i < 20; ++i)
        add(QStringLiteral("Artist %1").arg(i), QStringLiteral("Album"), QStringLiteral("Genre %1").arg(i % 11));
    // By now twenty other artists and eleven other genres have gone by, so these names come back
    // after a long gap. The list ends at 8 + 20 + 8 = 36 tracks.
    for (const auto& row : rows)
        add(row.artist, row.album, row.genre);
    upsert(tracks);
    // Comparing the whole lists checks the order as well as every name.
    EXPECT_EQ(fetch(), tracks);
}

TEST_F(LibraryDatabaseTest, RatingAndPlayCountUpdates)
{
    upsert({makeTrack(QStringLiteral("/m/a.mp3"))});
    // All five updates share one write, so an error for the missing path would also undo the
    // changes to the existing one.
    db().dbQueue().write([](SqliteConnection& c) {
        LibraryDatabase::setRating(c, 5, QStringLiteral("/m/a.mp3"));
        LibraryDatabase::incrementPlayCount(c, QStringLiteral("/m/a.mp3"));
        LibraryDatabase::incrementPlayCount(c, QStringLiteral("/m/a.mp3"));
        // A path without a row changes nothing and is no error.
        LibraryDatabase::setRating(c, 1, QStringLiteral("/m/missing.mp3"));
        LibraryDatabase::incrementPlayCount(c, QStringLiteral("/m/missing.mp3"));
    });
    const auto stored = fetch();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].rating, 5);
    // Each call adds one to the stored number: 0, 1, 2.
    EXPECT_EQ(stored[0].playCount, 2);
}

TEST_F(LibraryDatabaseTest, QueueSerialisesCallersOfManyThreads)
{
    // Besides adding the row, this opens the database before the threads start; otherwise they
    // could race to create m_db.
    upsert({makeTrack(QStringLiteral("/m/a.mp3"))});
    const auto bump = [this] {
        for (int i = 0; i < 200; ++i) {
            db().dbQueue().write([](SqliteConnection& c) {
                // A read-modify-write that loses updates unless writes run one at a time.
                SqliteStatement read(c, "SELECT playCount FROM track WHERE id = '/m/a.mp3'");
                // The count is read and written back within one job. If two jobs could interleave,
                // both might read 10 and both write 11, losing one step.
                read.step();
                const qint64 count = read.integer(0);
                SqliteStatement write(c, "UPDATE track SET playCount = ? WHERE id = '/m/a.mp3'");
                write.bind(1, count + 1);
                write.step();
            });
        }
    };
    std::thread first(bump);
    std::thread second(bump);
    // The main thread takes part too, which makes three callers.
    bump();
    first.join();
    second.join();
    // Three callers with 200 steps each give 600; a lost update would leave less.
    EXPECT_EQ(fetch().at(0).playCount, 600);
}

TEST_F(LibraryDatabaseTest, ReopeningKeepsRowsAndDoesNotMigrateAgain)
{
    upsert({makeTrack(QStringLiteral("/m/a.mp3"))});
    // Closes the database; ids() below opens the same file again through db().
    m_db.reset();
    EXPECT_EQ(ids(), QStringList({QStringLiteral("/m/a.mp3")}));
    // A single "v1" shows that the second opening found the migration recorded and did not add it
    // again.
    EXPECT_EQ(rawQuery(path(), QStringLiteral("SELECT identifier FROM varnel_migrations")),
              QStringList({QStringLiteral("v1")}));
}

TEST_F(LibraryDatabaseTest, FailingWriteIsRolledBackWhole)
{
    upsert({makeTrack(QStringLiteral("/m/kept.mp3"))});
    // The trigger refuses one path only, so the write below fails after its first track has gone
    // in. That is what makes the rollback visible.
    rawQuery(path(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON track WHEN NEW.id = '/m/bad.mp3' "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_THROW(upsert({makeTrack(QStringLiteral("/m/first.mp3")), makeTrack(QStringLiteral("/m/bad.mp3"))}),
                 DatabaseError);
    // first.mp3 was inserted without error, yet it must be gone because it shared the write with
    // bad.mp3.
    EXPECT_EQ(ids(), QStringList({QStringLiteral("/m/kept.mp3")}));
    // A failure thrown by the caller's own function rolls back too.
    EXPECT_THROW(db().dbQueue().write([](SqliteConnection& c) {
        // Deletes every row, so the kept track can be found afterwards only if the exception undid
        // the deletion.
        LibraryDatabase::prune(c, {});
        throw DatabaseError(QStringLiteral("caller failed"));
    }),
                 DatabaseError);
    EXPECT_EQ(ids(), QStringList({QStringLiteral("/m/kept.mp3")}));
}

// A file written by hand or by another program: the same table without its NOT NULL
// constraints, marked as migrated. One bad row must never hide the others.
TEST_F(LibraryDatabaseTest, UnreadableRowsTakeFallbacksOrAreLeftOutAndCounted)
{
    // The file is written before db() is first called, so its folders do not exist yet.
    QDir().mkpath(QFileInfo(path()).absolutePath());
    // The recorded "v1" makes the opening skip the migration and use this looser table. SQLite
    // allows NULL in a TEXT primary key unless NOT NULL is given, which is how a row without a
    // path can exist.
    rawQuery(path(), QStringLiteral("CREATE TABLE varnel_migrations (identifier TEXT NOT NULL PRIMARY KEY);"
                                    "INSERT INTO varnel_migrations VALUES ('v1');"
                                    "CREATE TABLE track (id TEXT PRIMARY KEY, title TEXT, artist TEXT, album TEXT, "
                                    "genre TEXT, durationSeconds DOUBLE, rating INTEGER, playCount INTEGER, "
                                    "addedAt DATETIME);"
                                    "INSERT INTO track VALUES ('/m/good.mp3','Good','A','B','Pop',10,2,3,"
                                    "'2024-05-06 07:08:09.010');"
                                    "INSERT INTO track VALUES ('/m/iso.mp3','Iso','A','B','',1,4,5,'2031-01-01T00:00:00Z');"
                                    "INSERT INTO track VALUES ('/m/My Song.flac',NULL,NULL,NULL,NULL,NULL,NULL,NULL,"
                                    "'2024-05-06 07:08:09.010');"
                                    "INSERT INTO track VALUES (NULL,'Nowhere','A','B','',1,0,0,'2024-05-06 07:08:09.010');"
                                    "INSERT INTO track VALUES ('/m/undated.mp3','Undated','A','B','',1,0,0,NULL);"
                                    "INSERT INTO track VALUES ('/m/later.mp3','Later','A','B','',1,0,0,"
                                    "'2024-05-06 07:08:09.010');"));
    // Starts at -1 so that a count that was never written cannot pass for a result.
    qsizetype unreadable = -1;
    const QList<Track> tracks =
        db().dbQueue().read([&](SqliteConnection& c) { return LibraryDatabase::fetchAllTracks(c, &unreadable); });
    // Left out are the row without an id, the undated row, and iso.mp3, whose date has a T and a Z
    // and is not in the stored form. The other NULL fields take fallbacks instead.
    EXPECT_EQ(unreadable, 3);
    QStringList fetched;
    for (const Track& track : tracks)
        fetched << track.id;
    EXPECT_EQ(fetched, QStringList({QStringLiteral("/m/good.mp3"), QStringLiteral("/m/My Song.flac"),
                                    QStringLiteral("/m/later.mp3")}));
    // The second readable row, with nothing but a path and a date. Its title comes from the file
    // name without the extension: "/m/My Song.flac" gives "My Song".
    const Track& fallback = tracks[1];
    EXPECT_EQ(fallback.title, QStringLiteral("My Song"));
    EXPECT_EQ(fallback.artist, QStringLiteral("Unknown Artist"));
    EXPECT_EQ(fallback.album, QStringLiteral("Unknown Album"));
    EXPECT_EQ(fallback.genre, QString());
    EXPECT_EQ(fallback.durationSeconds, 0);
    EXPECT_EQ(fallback.rating, 0);
    EXPECT_EQ(fallback.playCount, 0);

    // The next scan stores the rows again: the unreadable date is replaced, rating and play
    // count stay; pruning removes the row that names no file.
    Track iso = test::makeTrack(QStringLiteral("/m/iso.mp3"), QStringLiteral("Iso again"));
    // A known path normally keeps its date, but this row's date cannot be read, so the new one
    // must replace it or the track would stay hidden after every scan.
    upsert({iso});
    db().dbQueue().write([](SqliteConnection& c) {
        // undated.mp3 is not in the set and goes as well, which leaves four rows. In SQL a NULL id
        // is neither in a list nor outside it, so a plain NOT IN would leave the row without a
        // path behind.
        LibraryDatabase::prune(c, {QStringLiteral("/m/good.mp3"), QStringLiteral("/m/iso.mp3"),
                                   QStringLiteral("/m/My Song.flac"), QStringLiteral("/m/later.mp3")});
    });
    EXPECT_EQ(rawQuery(path(), QStringLiteral("SELECT count(*) FROM track WHERE id IS NULL")), QStringList{QStringLiteral("0")});
    const QList<Track> repaired = fetch();
    ASSERT_EQ(repaired.size(), 4);
    const auto found = std::find_if(repaired.begin(), repaired.end(), [](const Track& t) { return t.id.endsWith(u"iso.mp3"); });
    ASSERT_NE(found, repaired.end());
    EXPECT_EQ(found->title, QStringLiteral("Iso again"));
    EXPECT_EQ(found->rating, 4);
    EXPECT_EQ(found->playCount, 5);
    EXPECT_EQ(found->addedAt, iso.addedAt);
}

// Loading reads the rows on the database thread and decodes them on another, in batches: a
// table of several batches, with unreadable rows and changing values all through it, loads
// whole and in order.
TEST_F(LibraryDatabaseTest, LargeTableLoadsWholeAndInOrderAcrossBatches)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    // Makes 5000 rows numbered from 0. The gaps repeat at unrelated intervals (13, 101, 997,
    // 1009), so missing titles, artists, ids and dates fall at changing places and not at the same
    // spot in every batch.
    rawQuery(path(), QStringLiteral("CREATE TABLE varnel_migrations (identifier TEXT NOT NULL PRIMARY KEY);"
                                    "INSERT INTO varnel_migrations VALUES ('v1');"
                                    "CREATE TABLE track (id TEXT PRIMARY KEY, title TEXT, artist TEXT, album TEXT, "
                                    "genre TEXT, durationSeconds DOUBLE, rating INTEGER, playCount INTEGER, "
                                    "addedAt DATETIME);"
                                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4999) "
                                    "INSERT INTO track SELECT "
                                    "CASE WHEN i % 997 = 5 THEN NULL ELSE printf('/m/%05d.mp3', i) END, "
                                    "CASE WHEN i % 13 = 0 THEN NULL ELSE 'T' || i END, "
                                    "CASE WHEN i % 101 = 0 THEN NULL ELSE 'Artist ' || (i / 100) END, "
                                    "'Album ' || (i / 10), "
                                    "CASE i % 3 WHEN 0 THEN 'Jazz' WHEN 1 THEN '' ELSE 'Électro' END, "
                                    "i, i % 6, i * 2, "
                                    "CASE WHEN i % 1009 = 7 THEN 'not a date' "
                                    "ELSE printf('2024-01-01 00:00:%02d.000', i / 1000) END "
                                    "FROM n;"));
    qsizetype unreadable = -1;
    const QList<Track> tracks =
        db().dbQueue().read([&](SqliteConnection& c) { return LibraryDatabase::fetchAllTracks(c, &unreadable); });
    // Rows 5, 1002, 1999, 2996, 3993, 4990 have no id; 7, 1016, 2025, 3034, 4043 no date.
    EXPECT_EQ(unreadable, 11);
    // Six rows without an id and five without a date; no row is in both groups, so none is
    // subtracted twice.
    ASSERT_EQ(tracks.size(), 5000 - 11);
    // Moves on for readable rows only, while `i` counts all of them: rows 5 and 7 are skipped, so
    // row 6 is at index 5 and row 8 at index 6. A lost, repeated or swapped row would break the
    // match from there on.
    qsizetype next = 0;
    for (int i = 0; i < 5000; ++i) {
        if (i % 997 == 5 || i % 1009 == 7)
            continue;
        const Track& track = tracks[next++];
        ASSERT_EQ(track.id, QStringLiteral("/m/%1.mp3").arg(i, 5, 10, QLatin1Char('0')));
        // Every 13th title is NULL and falls back to the file name, so row 13 reads "00013" while
        // row 14 reads "T14".
        EXPECT_EQ(track.title, i % 13 == 0 ? QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')) : QStringLiteral("T%1").arg(i));
        EXPECT_EQ(track.artist, i % 101 == 0 ? QStringLiteral("Unknown Artist") : QStringLiteral("Artist %1").arg(i / 100));
        EXPECT_EQ(track.album, QStringLiteral("Album %1").arg(i / 10));
        EXPECT_EQ(track.genre, i % 3 == 0 ? QStringLiteral("Jazz") : i % 3 == 1 ? QString() : QStringLiteral("Électro"));
        EXPECT_EQ(track.durationSeconds, i);
        EXPECT_EQ(track.rating, i % 6);
        EXPECT_EQ(track.playCount, i * 2);
        // The base is 2024-01-01 00:00:00 UTC. The whole-number division gives the seconds: row
        // 4321 has second 4.
        EXPECT_EQ(track.addedAt, QDateTime::fromMSecsSinceEpoch(1'704'067'200'000 + (i / 1000) * 1000, Qt::UTC));
    }
}

TEST(LibraryDatabaseOpen, FailsWithTheUnderlyingError)
{
    test::TempDir dir;
    // A plain file stands where the path needs a folder, so the folder cannot be made and the
    // database cannot be opened.
    dir.write(QStringLiteral("file"), "not a folder");
    EXPECT_THROW(LibraryDatabase(dir.file(QStringLiteral("file/library.sqlite"))), DatabaseError);
    // SQLite does not read a file's header on opening, so the error appears at the first real
    // access. The constructor has to make that access, or the failure would surface later at some
    // caller.
    const QString notDatabase = dir.write(QStringLiteral("library.sqlite"), QByteArray(4096, 'x'));
    try {
        LibraryDatabase db(notDatabase);
        FAIL() << "opened a file that is not a database";
    } catch (const DatabaseError& error) {
        EXPECT_FALSE(error.message().isEmpty());
    }
}

TEST(LibraryDatabaseDates, ParseRejectsOtherForms)
{
    // In turn: no milliseconds, a T instead of the space, month 13, empty text, and a letter
    // within the year.
    for (const char* text : {"2023-11-14 22:13:20", "2023-11-14T22:13:20.007", "2023-13-14 22:13:20.007", "",
                             "20x3-11-14 22:13:20.007"}) {
        EXPECT_FALSE(LibraryDatabase::parseDate(text, int(strlen(text)))) << text;
    }
    // The accepted form is 23 characters long. This date lies one millisecond before the epoch, so
    // the result must be -1: dates before 1970 are valid, and a negative value is no sign of
    // failure.
    const auto date = LibraryDatabase::parseDate("1969-12-31 23:59:59.999", 23);
    ASSERT_TRUE(date);
    EXPECT_EQ(date->toMSecsSinceEpoch(), -1);
}

} // namespace
} // namespace varnel
