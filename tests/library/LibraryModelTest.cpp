#include "library/LibraryModel.h"

#include "LibraryTestSupport.h"
#include "MediaFixtures.h"
#include "library/FolderNode.h"
#include "library/LibraryKeys.h"
#include "library/LibrarySummaries.h"
#include "library/SecureModeState.h"
#include "mediatools/TagReader.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace varnel {
namespace {

using test::makeTrack;

template <class T>
void waitFor(QFuture<T> future)
{
    QDeadlineTimer deadline(60'000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(future.isFinished());
}

// Short media files encoded once for the whole suite; tests copy them into their own folders.
class LibraryModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_masters = new test::TempDir();
        const auto make = [](const char* name, const QStringList& tags, bool video = false) {
            ASSERT_TRUE(test::encodeMedia(s_masters->file(QString::fromLatin1(name)), tags, video)) << name;
        };
        make("tagged.mp3", {QStringLiteral("title=  Padded Title  "), QStringLiteral("artist=Band"),
                            QStringLiteral("album=Record"), QStringLiteral("genre=Rock")});
        make("retagged.mp3", {QStringLiteral("title=New Title"), QStringLiteral("artist=New Band")});
        make("bare.flac", {});
        make("vorbis.ogg", {QStringLiteral("title=Ogg Song"), QStringLiteral("artist=Ogg Band")});
        make("clip.mkv", {QStringLiteral("title=Clip")}, true);
    }
    static void TearDownTestSuite()
    {
        delete s_masters;
        s_masters = nullptr;
    }

    void SetUp() override { m_defaults = std::make_unique<UserDefaults>(m_dir.file(QStringLiteral("defaults.json"))); }

    QString media(const QString& relative) const { return m_dir.file(QStringLiteral("media/") + relative); }
    QString place(const char* master, const QString& relative) const
    {
        const QString to = media(relative);
        EXPECT_TRUE(test::copyFile(s_masters->file(QString::fromLatin1(master)), to));
        return to;
    }
    QString databasePath() const { return m_dir.file(QStringLiteral("Olvex Varnel/library.sqlite")); }
    LibraryModel& model()
    {
        if (!m_model) {
            m_model = std::make_unique<LibraryModel>(databasePath(), *m_defaults);
            m_model->setClock([this] { return m_now; });
            m_model->setTagProbe(test::ffprobeTags());
        }
        return *m_model;
    }
    void scan() { waitFor(model().rescan()); }
    std::optional<Track> row(const QString& path) { return model().track(path); }

    static inline test::TempDir* s_masters = nullptr;
    test::TempDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<LibraryModel> m_model;
    QDateTime m_now = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, Qt::UTC);
};

TEST_F(LibraryModelTest, ScanBuildsRowsWithFallbacks)
{
    const QString tagged = place("tagged.mp3", QStringLiteral("A/01 Tagged.mp3"));
    const QString bare = place("bare.flac", QStringLiteral("A/B/Bare Song.flac"));
    const QString ogg = place("vorbis.ogg", QStringLiteral("Vorbis.ogg"));
    const QString clip = place("clip.mkv", QStringLiteral("Clip.mkv"));
    place("bare.flac", QStringLiteral(".hidden.flac"));
    m_dir.write(QStringLiteral("media/notes.txt"), "not media");

    model().addFolders({m_dir.file(QStringLiteral("media"))});
    QSignalSpy scanning(&model(), &LibraryModel::isScanningChanged);
    ASSERT_TRUE(scanning.wait(60'000)); // addFolders starts the scan
    QDeadlineTimer deadline(60'000);
    while (model().isScanning() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    QStringList ids;
    for (const Track& track : model().tracks())
        ids << track.id;
    EXPECT_EQ(ids, QStringList({tagged, bare, clip, ogg})); // the walk's order

    const Track taggedRow = *row(tagged);
    EXPECT_EQ(taggedRow.title, QStringLiteral("Padded Title"));
    EXPECT_EQ(taggedRow.artist, QStringLiteral("Band"));
    EXPECT_EQ(taggedRow.album, QStringLiteral("Record"));
    EXPECT_EQ(taggedRow.genre, QStringLiteral("Rock"));
    EXPECT_NEAR(taggedRow.durationSeconds, 1.0, 0.1);
    EXPECT_EQ(taggedRow.addedAt, m_now);

    const Track bareRow = *row(bare);
    EXPECT_EQ(bareRow.title, QStringLiteral("Bare Song"));
    EXPECT_EQ(bareRow.artist, QStringLiteral("Unknown Artist"));
    EXPECT_EQ(bareRow.album, QStringLiteral("Unknown Album"));
    EXPECT_EQ(bareRow.genre, QString());

    EXPECT_EQ(row(ogg)->title, QStringLiteral("Ogg Song"));
    EXPECT_EQ(row(clip)->title, QStringLiteral("Clip"));
    EXPECT_EQ(model().audioTracks().size(), 3);
    EXPECT_EQ(model().nonAudioCount(), 1);
    EXPECT_EQ(model().lastScan(), m_now);
    EXPECT_EQ(m_defaults->date(QString::fromLatin1(library_keys::kLastScan)), m_now);
    EXPECT_FALSE(model().isScanning());
    EXPECT_EQ(model().statusMessage(), std::nullopt);

    // What the browse pages make of the scanned library.
    EXPECT_EQ(NameSummary::artists(model().tracks()),
              (QList<NameSummary>{{QStringLiteral("Band"), 1}, {QStringLiteral("Ogg Band"), 1},
                                  {QStringLiteral("Unknown Artist"), 2}}));
    EXPECT_EQ(NameSummary::genres(model().tracks()), (QList<NameSummary>{{QStringLiteral("Rock"), 1}}));
    const auto albums = groupByAlbum(model().tracks());
    EXPECT_EQ(AlbumSummary::summarize(QStringLiteral("Unknown Album"), albums.value(QStringLiteral("Unknown Album"))).artist,
              QStringLiteral("Various Artists"));
    EXPECT_EQ(AlbumSummary::summarize(QStringLiteral("Record"), albums.value(QStringLiteral("Record"))).artist,
              QStringLiteral("Band"));
    const auto roots = FolderNode::roots(model().watchedFolders(), model().tracks());
    ASSERT_EQ(roots.size(), 1);
    EXPECT_EQ(roots[0].totalTrackCount, 4);
    ASSERT_EQ(roots[0].tracks.size(), 2);
    EXPECT_EQ(roots[0].tracks[0].id, clip);
    ASSERT_EQ(roots[0].subfolders.size(), 1);
    EXPECT_EQ(roots[0].subfolders[0].name, QStringLiteral("A"));
    EXPECT_EQ(FolderNode::allTracks(roots[0].subfolders[0]).size(), 2);
}

TEST_F(LibraryModelTest, RescanKeepsKnownRowsAndReplacesMovedFiles)
{
    const QString song = place("tagged.mp3", QStringLiteral("song.mp3"));
    const QString other = place("bare.flac", QStringLiteral("other.flac"));
    model().addFolders({m_dir.file(QStringLiteral("media"))});
    QSignalSpy started(&model(), &LibraryModel::isScanningChanged);
    ASSERT_TRUE(started.wait(10'000)); // addFolders' own scan has started
    ASSERT_TRUE(model().isScanning());
    // A request while a scan runs is dropped at once, not queued.
    EXPECT_TRUE(model().rescan().isFinished());
    while (model().isScanning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(started.size(), 2); // one scan: on, then off
    ASSERT_EQ(model().tracks().size(), 2);
    model().setRating(4, *row(song));
    model().setRating(2, *row(other));
    model().recordPlay(*row(other));

    // Tags changed on disk: the known row stays as it was.
    place("retagged.mp3", QStringLiteral("song.mp3"));
    // A file moved to another name loses its row and comes back as a new one.
    const QString moved = media(QStringLiteral("moved.flac"));
    ASSERT_TRUE(QFile::rename(other, moved));
    m_now = m_now.addSecs(60);
    scan();

    EXPECT_EQ(row(song)->title, QStringLiteral("Padded Title"));
    EXPECT_EQ(row(song)->rating, 4);
    EXPECT_FALSE(row(other).has_value());
    ASSERT_TRUE(row(moved).has_value());
    EXPECT_EQ(row(moved)->rating, 0);
    EXPECT_EQ(row(moved)->playCount, 0);
    EXPECT_EQ(row(moved)->addedAt, m_now);
}

// Processes whose command line names `path`.
QStringList processesNaming(const QString& path)
{
    QStringList found;
    const QByteArray needle = QFile::encodeName(path);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile commandLine(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(needle))
            found << entry;
    }
    return found;
}

// An ffconcat list that names a FIFO nobody writes keeps ffprobe waiting for ever: the tag
// read is stopped at its time limit, the file gets the fallback row and the scan goes on.
TEST_F(LibraryModelTest, AFileThatHangsTheTagReaderGetsTheFallbackRow)
{
    const QString song = place("tagged.mp3", QStringLiteral("song.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(media(QStringLiteral("pipe.raw"))).constData(), 0600), 0);
    const QString clip = m_dir.write(QStringLiteral("media/clip.mka"), "ffconcat version 1.0\nfile pipe.raw\n");
    TagReader::setTimeLimitForTesting(std::chrono::seconds(1));

    model().addFolders({m_dir.file(QStringLiteral("media"))});
    QSignalSpy scanning(&model(), &LibraryModel::isScanningChanged);
    ASSERT_TRUE(scanning.wait(10'000)); // addFolders' own scan has started
    QDeadlineTimer deadline(60'000);
    while (model().isScanning() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    TagReader::setTimeLimitForTesting(std::nullopt);
    ASSERT_FALSE(model().isScanning());

    ASSERT_TRUE(row(clip).has_value());
    EXPECT_EQ(row(clip)->title, QStringLiteral("clip"));
    EXPECT_EQ(row(clip)->artist, QStringLiteral("Unknown Artist"));
    EXPECT_EQ(row(song)->title, QStringLiteral("Padded Title"));
    EXPECT_EQ(model().statusMessage(), std::nullopt);
    EXPECT_TRUE(processesNaming(clip).isEmpty());
    // The library keeps working: the next scan runs to its end.
    scan();
    EXPECT_EQ(model().tracks().size(), 2);
}

TEST_F(LibraryModelTest, UnreadableWatchedFolderKeepsItsRows)
{
    const QString disk = m_dir.file(QStringLiteral("media/disk"));
    const QString home = m_dir.file(QStringLiteral("media/home"));
    const QString onDisk = place("tagged.mp3", QStringLiteral("disk/a.mp3"));
    const QString atHome = place("bare.flac", QStringLiteral("home/b.flac"));
    const QString goneAtHome = place("bare.flac", QStringLiteral("home/c.flac"));
    m_defaults->setStringList(QString::fromLatin1(library_keys::kWatchedFolders), {disk, home});
    scan();
    ASSERT_EQ(model().tracks().size(), 3);
    model().setRating(5, *row(onDisk));
    model().recordPlay(*row(onDisk));

    // The disk is unplugged; a file at home is deleted.
    ASSERT_TRUE(QDir().rename(disk, m_dir.file(QStringLiteral("unplugged"))));
    ASSERT_TRUE(QFile::remove(goneAtHome));
    scan();

    ASSERT_TRUE(row(onDisk).has_value());
    EXPECT_EQ(row(onDisk)->rating, 5);
    EXPECT_EQ(row(onDisk)->playCount, 1);
    EXPECT_TRUE(row(atHome).has_value());
    EXPECT_FALSE(row(goneAtHome).has_value());
}

TEST_F(LibraryModelTest, RemovingTheOnlyFolderDeletesEveryRow)
{
    place("tagged.mp3", QStringLiteral("a.mp3"));
    const QString folder = m_dir.file(QStringLiteral("media"));
    m_defaults->setStringList(QString::fromLatin1(library_keys::kWatchedFolders), {folder});
    scan();
    ASSERT_EQ(model().tracks().size(), 1);
    m_now = m_now.addSecs(3600);
    model().removeFolder(folder);
    EXPECT_TRUE(model().watchedFolders().isEmpty());
    EXPECT_EQ(m_defaults->stringList(QString::fromLatin1(library_keys::kWatchedFolders)), QStringList());
    QSignalSpy finished(&model(), &LibraryModel::lastScanChanged);
    ASSERT_TRUE(finished.wait(30'000));
    EXPECT_TRUE(model().tracks().isEmpty());
    EXPECT_EQ(model().lastScan(), m_now);
}

TEST_F(LibraryModelTest, FailedPruneKeepsUpsertedRowsAndReportsIt)
{
    const QString first = place("tagged.mp3", QStringLiteral("first.mp3"));
    const QString folder = m_dir.file(QStringLiteral("media"));
    m_defaults->setStringList(QString::fromLatin1(library_keys::kWatchedFolders), {folder});
    scan();
    const QList<Track> before = model().tracks();

    const QString second = place("bare.flac", QStringLiteral("second.flac"));
    ASSERT_TRUE(QFile::remove(first));
    test::rawQuery(databasePath(), QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON track "
                                                  "BEGIN SELECT RAISE(ABORT, 'deletes refused'); END"));
    const QDateTime lastScan = *model().lastScan();
    m_now = m_now.addSecs(60);
    scan();

    EXPECT_EQ(model().tracks(), before);
    ASSERT_TRUE(model().statusMessage().has_value());
    EXPECT_TRUE(model().statusMessage()->startsWith(QLatin1String("Library update failed: ")));
    EXPECT_TRUE(model().statusMessage()->contains(QLatin1String("deletes refused")));
    EXPECT_FALSE(model().isScanning());
    EXPECT_EQ(model().lastScan(), lastScan);
    EXPECT_EQ(test::rawQuery(databasePath(), QStringLiteral("SELECT count(*) FROM track WHERE id = '%1'").arg(second)),
              QStringList({QStringLiteral("1")}));

    // The next good scan clears the message.
    test::rawQuery(databasePath(), QStringLiteral("DROP TRIGGER refuse"));
    scan();
    EXPECT_EQ(model().statusMessage(), std::nullopt);
    EXPECT_FALSE(row(first).has_value());
}

TEST_F(LibraryModelTest, FilesWithUnreadableNamesAreSkippedAndCounted)
{
    const QString plain = place("tagged.mp3", QStringLiteral("plain.mp3"));
    // Two Latin-1 names that decode to the same text.
    const QByteArray folder = QFile::encodeName(m_dir.file(QStringLiteral("media")));
    for (const QByteArray& name : {QByteArray("/n\xe8on.mp3"), QByteArray("/n\xe9on.mp3")})
        ASSERT_EQ(::link(QFile::encodeName(plain).constData(), (folder + name).constData()), 0);
    // A row an earlier version stored under the decoded text names no file and goes.
    const QString lossy = media(QStringLiteral("n\uFFFDon.mp3"));
    {
        LibraryDatabase database(databasePath());
        database.dbQueue().write([&](SqliteConnection& db) { LibraryDatabase::upsert(db, {makeTrack(lossy)}); });
    }
    m_defaults->setStringList(QString::fromLatin1(library_keys::kWatchedFolders), {m_dir.file(QStringLiteral("media"))});
    scan();

    ASSERT_EQ(model().tracks().size(), 1);
    EXPECT_EQ(model().tracks()[0].id, plain);
    EXPECT_EQ(model().statusMessage(), QStringLiteral("2 files with names this system can't read were skipped"));
}

TEST_F(LibraryModelTest, AnUnreadableRowNeverHidesTheOthers)
{
    const QString kept = place("tagged.mp3", QStringLiteral("kept.mp3"));
    const QString odd = place("bare.flac", QStringLiteral("odd.flac"));
    m_defaults->setStringList(QString::fromLatin1(library_keys::kWatchedFolders), {m_dir.file(QStringLiteral("media"))});
    scan();
    model().setRating(3, *row(odd));
    m_model.reset();
    test::rawQuery(databasePath(),
                   QStringLiteral("UPDATE track SET addedAt = '2031-01-01T00:00:00Z' WHERE id = '%1'").arg(odd));

    EXPECT_EQ(model().tracks().size(), 1);
    EXPECT_TRUE(row(kept).has_value());
    EXPECT_EQ(model().statusMessage(), QStringLiteral("1 stored tracks couldn't be read and were left out"));

    // The next scan stores the row again with a readable date; its rating stays.
    scan();
    ASSERT_TRUE(row(odd).has_value());
    EXPECT_EQ(row(odd)->rating, 3);
    EXPECT_EQ(row(odd)->addedAt, m_now);
    EXPECT_EQ(model().statusMessage(), std::nullopt);
}

// Quitting during a scan is safe and stores nothing of the unfinished scan. (That the walk
// itself stops is checked on the walk.)
TEST_F(LibraryModelTest, DestroyingTheModelDuringAScanIsSafeAndStoresNothing)
{
    for (int i = 0; i < 20; ++i)
        place("tagged.mp3", QStringLiteral("many/%1.mp3").arg(i));
    m_defaults->setStringList(QString::fromLatin1(library_keys::kWatchedFolders), {m_dir.file(QStringLiteral("media"))});
    const QFuture<void> scanning = model().rescan();
    EXPECT_FALSE(scanning.isFinished());
    m_model.reset();
    EXPECT_EQ(test::rawQuery(databasePath(), QStringLiteral("SELECT count(*) FROM track")), QStringList({QStringLiteral("0")}));
}

TEST_F(LibraryModelTest, RatingsAndPlays)
{
    place("tagged.mp3", QStringLiteral("a.mp3"));
    m_defaults->setStringList(QString::fromLatin1(library_keys::kWatchedFolders), {m_dir.file(QStringLiteral("media"))});
    scan();
    const Track track = model().tracks().at(0);
    for (const auto& [given, stored] : {std::pair{7, 5}, std::pair{-1, 0}, std::pair{3, 3}}) {
        model().setRating(given, track);
        EXPECT_EQ(model().tracks().at(0).rating, stored) << given;
    }
    model().recordPlay(track);
    EXPECT_EQ(model().tracks().at(0).playCount, 1);
    SecureModeState::shared().setActive(true);
    model().recordPlay(track);
    SecureModeState::shared().setActive(false);
    EXPECT_EQ(model().tracks().at(0).playCount, 1);
}

TEST_F(LibraryModelTest, ARenamedRowKeepsRatingPlaysAndDateAdded)
{
    const QString song = place("tagged.mp3", QStringLiteral("a.mp3"));
    const QString other = place("tagged.mp3", QStringLiteral("b.mp3"));
    m_defaults->setStringList(QString::fromLatin1(library_keys::kWatchedFolders), {m_dir.file(QStringLiteral("media"))});
    scan();
    model().setRating(4, *row(song));
    model().recordPlay(*row(song));
    const Track before = *row(song);
    const QString moved = m_dir.file(QStringLiteral("media/a.m4a"));

    model().renameTrack(song, moved);
    ASSERT_TRUE(row(moved).has_value());
    EXPECT_EQ(row(moved)->rating, 4);
    EXPECT_EQ(row(moved)->playCount, 1);
    EXPECT_EQ(row(moved)->addedAt, before.addedAt);

    // A new path that already has a row keeps its own.
    model().renameTrack(moved, other);
    EXPECT_EQ(row(other)->rating, 0);
    model().renameTrack(m_dir.file(QStringLiteral("media/none.mp3")), m_dir.file(QStringLiteral("media/c.mp3")));
    EXPECT_FALSE(row(m_dir.file(QStringLiteral("media/c.mp3"))).has_value());
}

// What one change of a row publishes, and the rows it must leave: those a reload gives.
struct RowChange {
    const char* name;
    std::function<void(LibraryModel&)> change;
    int rowSignals;       // trackChanged
    int listSignals;      // tracksChanged
    int audioListSignals; // audioTracksChanged
};

TEST_F(LibraryModelTest, ARatingPlayOrRenameLeavesTheRowsAReloadGivesAndSaysWhatChanged)
{
    const QString song = QStringLiteral("/m/a.mp3");
    const QString video = QStringLiteral("/m/clip.mkv");
    const QString rated = QStringLiteral("/m/b.flac");
    const auto held = [](LibraryModel& library, const QString& id) { return *library.track(id); };
    const std::vector<RowChange> changes{
        {"rating", [&](LibraryModel& l) { l.setRating(9, held(l, song)); }, 1, 0, 0},
        {"the same rating", [&](LibraryModel& l) { l.setRating(2, held(l, rated)); }, 0, 0, 0},
        {"play of a song", [&](LibraryModel& l) { l.recordPlay(held(l, rated)); }, 1, 0, 0},
        {"play of a video", [&](LibraryModel& l) { l.recordPlay(held(l, video)); }, 1, 0, 0},
        {"play of a file outside", [](LibraryModel& l) { l.recordPlay(makeTrack(QStringLiteral("/n/x.mp3"))); }, 0, 0, 0},
        {"rename of a song", [&](LibraryModel& l) { l.renameTrack(song, QStringLiteral("/m/a.m4a")); }, 0, 1, 1},
        {"rename of a video", [&](LibraryModel& l) { l.renameTrack(video, QStringLiteral("/m/clip.mp4")); }, 0, 1, 0},
    };
    for (const RowChange& change : changes) {
        SCOPED_TRACE(change.name);
        const QString path = m_dir.file(QString::fromLatin1(change.name) + QStringLiteral("/library.sqlite"));
        Track ratedRow = makeTrack(rated, QStringLiteral("Second"));
        ratedRow.rating = 2;
        {
            LibraryDatabase database(path);
            database.dbQueue().write([&](SqliteConnection& db) {
                LibraryDatabase::upsert(db, {makeTrack(song), makeTrack(video, QStringLiteral("Clip")), ratedRow});
            });
        }
        auto library = std::make_unique<LibraryModel>(path, *m_defaults);
        QSignalSpy rows(library.get(), &LibraryModel::trackChanged);
        QSignalSpy lists(library.get(), &LibraryModel::tracksChanged);
        QSignalSpy audioLists(library.get(), &LibraryModel::audioTracksChanged);

        change.change(*library);

        EXPECT_EQ(rows.size(), change.rowSignals);
        EXPECT_EQ(lists.size(), change.listSignals);
        EXPECT_EQ(audioLists.size(), change.audioListSignals);
        for (const QList<QVariant>& signal : rows) {
            const Track published = signal.first().value<Track>();
            EXPECT_EQ(library->track(published.id), published);
        }
        const QList<Track> held = library->tracks();
        const QList<Track> heldAudio = library->audioTracks();
        QCoreApplication::processEvents(); // a failure would come back as a queued call
        EXPECT_EQ(library->statusMessage(), std::nullopt);
        library.reset(); // the queued writes land before the file closes

        const LibraryModel reloaded(path, *m_defaults);
        EXPECT_EQ(held, reloaded.tracks());
        EXPECT_EQ(heldAudio, reloaded.audioTracks());
    }
}

// Another program holding the library file (a backup, an sqlite3 shell) keeps the writes
// waiting; a rating and a play still show at once and land when the file is free.
TEST_F(LibraryModelTest, ARatingAndAPlayShowAtOnceWhileTheFileIsBusy)
{
    const QString song = QStringLiteral("/m/a.mp3");
    {
        LibraryDatabase database(databasePath());
        database.dbQueue().write([&](SqliteConnection& db) { LibraryDatabase::upsert(db, {makeTrack(song)}); });
    }
    QSignalSpy rows(&model(), &LibraryModel::trackChanged);
    test::HeldDatabase busy(databasePath());

    model().setRating(4, *row(song));
    model().recordPlay(*row(song));

    EXPECT_EQ(row(song)->rating, 4);
    EXPECT_EQ(row(song)->playCount, 1);
    EXPECT_EQ(rows.size(), 2);
    EXPECT_EQ(model().statusMessage(), std::nullopt);
    EXPECT_EQ(busy.query(QStringLiteral("SELECT rating, playCount FROM track")), QStringList({QStringLiteral("0|0")}));
    busy.release();

    const QList<Track> held = model().tracks();
    m_model.reset();
    EXPECT_EQ(test::rawQuery(databasePath(), QStringLiteral("SELECT rating, playCount FROM track")),
              QStringList({QStringLiteral("4|1")}));
    EXPECT_EQ(model().tracks(), held);
    EXPECT_EQ(model().statusMessage(), std::nullopt);
}

// A write the table refuses says so in the status message and the row goes back to what the
// table holds, keeping a change of the same row that landed after it.
TEST_F(LibraryModelTest, ARefusedRatingOrPlayPutsTheRowBackFromTheTable)
{
    const QString song = QStringLiteral("/m/a.mp3");
    struct Case {
        const char* name;
        const char* refusedColumn;
        std::function<void(LibraryModel&, const Track&)> refused;
        std::function<void(LibraryModel&, const Track&)> landing;
        const char* message;
        const char* stored; // rating|playCount
    };
    const Case cases[] = {
        {"rating", "rating", [](LibraryModel& l, const Track& t) { l.setRating(5, t); },
         [](LibraryModel& l, const Track& t) { l.recordPlay(t); }, "Could not save rating: ", "2|4"},
        {"play", "playCount", [](LibraryModel& l, const Track& t) { l.recordPlay(t); },
         [](LibraryModel& l, const Track& t) { l.setRating(5, t); }, "Could not record play: ", "5|3"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QString path = m_dir.file(QString::fromLatin1(testCase.name) + QStringLiteral("/library.sqlite"));
        Track stored = makeTrack(song);
        stored.rating = 2;
        stored.playCount = 3;
        {
            LibraryDatabase database(path);
            database.dbQueue().write([&](SqliteConnection& db) { LibraryDatabase::upsert(db, {stored}); });
        }
        test::rawQuery(path, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF %1 ON track "
                                            "BEGIN SELECT RAISE(ABORT, 'changes refused'); END")
                                 .arg(QLatin1String(testCase.refusedColumn)));
        LibraryModel library(path, *m_defaults);

        testCase.refused(library, *library.track(song));
        testCase.landing(library, *library.track(song));
        QDeadlineTimer deadline(60'000); // the failure comes back as a queued call
        while (!library.statusMessage() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

        ASSERT_TRUE(library.statusMessage().has_value());
        EXPECT_TRUE(library.statusMessage()->startsWith(QLatin1String(testCase.message))) << library.statusMessage()->toStdString();
        EXPECT_TRUE(library.statusMessage()->contains(QLatin1String("changes refused")));
        EXPECT_EQ(test::rawQuery(path, QStringLiteral("SELECT rating, playCount FROM track")),
                  QStringList({QString::fromLatin1(testCase.stored)}));
        const LibraryModel reloaded(path, *m_defaults);
        EXPECT_EQ(library.tracks(), reloaded.tracks());
        EXPECT_EQ(library.audioTracks(), reloaded.audioTracks());
    }
}

// Quitting right after a song ends still stores its play; the library file is closed after
// that, so a later change is refused at once and changes nothing.
TEST_F(LibraryModelTest, QuittingStoresTheQueuedPlayAndRefusesLaterChanges)
{
    const QString song = QStringLiteral("/m/a.mp3");
    {
        LibraryDatabase database(databasePath());
        database.dbQueue().write([&](SqliteConnection& db) { LibraryDatabase::upsert(db, {makeTrack(song)}); });
    }
    const Track played = *row(song);
    {
        // The play waits behind another program's hold on the file, released just before the quit.
        test::HeldDatabase busy(databasePath());
        model().recordPlay(played);
    }
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    QCoreApplication::exec(); // quits at once, as the application does: aboutToQuit
    EXPECT_EQ(test::rawQuery(databasePath(), QStringLiteral("SELECT playCount FROM track")),
              QStringList({QStringLiteral("1")}));

    QSignalSpy rows(&model(), &LibraryModel::trackChanged);
    model().setRating(3, *row(song));
    EXPECT_EQ(model().statusMessage(), QStringLiteral("Could not save rating: The library database is closed."));
    EXPECT_EQ(row(song)->rating, 0);
    EXPECT_EQ(row(song)->playCount, 1);
    EXPECT_EQ(rows.size(), 0);
}

TEST_F(LibraryModelTest, RefreshTagsKeepsWhatTheUserGave)
{
    const QString song = place("tagged.mp3", QStringLiteral("a.mp3"));
    m_defaults->setStringList(QString::fromLatin1(library_keys::kWatchedFolders), {m_dir.file(QStringLiteral("media"))});
    scan();
    const QDateTime added = row(song)->addedAt;
    model().setRating(3, *row(song));
    for (int i = 0; i < 4; ++i)
        model().recordPlay(*row(song));

    place("retagged.mp3", QStringLiteral("a.mp3"));
    m_now = m_now.addDays(2);
    waitFor(model().refreshTags(*row(song)));

    const Track refreshed = *row(song);
    EXPECT_EQ(refreshed.title, QStringLiteral("New Title"));
    EXPECT_EQ(refreshed.artist, QStringLiteral("New Band"));
    EXPECT_EQ(refreshed.album, QStringLiteral("Unknown Album"));
    EXPECT_EQ(refreshed.rating, 3);
    EXPECT_EQ(refreshed.playCount, 4);
    EXPECT_EQ(refreshed.addedAt, added);
}

TEST_F(LibraryModelTest, WatchedFolderBookkeeping)
{
    const QString key = QString::fromLatin1(library_keys::kWatchedFolders);
    m_defaults->setStringList(key, {QStringLiteral("/no/longer/there")});
    EXPECT_EQ(model().watchedFolders(), QStringList({QStringLiteral("/no/longer/there")}));

    // Already watched: nothing saved, no scan.
    m_defaults->remove(key);
    model().addFolders({QStringLiteral("/no/longer/there/")});
    QCoreApplication::processEvents();
    EXPECT_FALSE(model().isScanning());
    EXPECT_FALSE(m_defaults->contains(key));

    model().addFolders({QStringLiteral("/b"), QStringLiteral("/a")});
    EXPECT_EQ(m_defaults->stringList(key),
              QStringList({QStringLiteral("/no/longer/there"), QStringLiteral("/b"), QStringLiteral("/a")}));
    QSignalSpy scanned(&model(), &LibraryModel::lastScanChanged);
    ASSERT_TRUE(scanned.wait(30'000));

    // Removing a folder that isn't watched still saves and rescans.
    m_defaults->remove(key);
    model().removeFolder(QStringLiteral("/elsewhere"));
    EXPECT_EQ(m_defaults->stringList(key).size(), 3);
    ASSERT_TRUE(scanned.wait(30'000));
}

TEST_F(LibraryModelTest, StoredValuesOfTheWrongTypeAreIgnored)
{
    m_defaults->setJson(QString::fromLatin1(library_keys::kWatchedFolders),
                        QJsonArray({QStringLiteral("/a"), 5}));
    m_defaults->setString(QString::fromLatin1(library_keys::kLastScan), QStringLiteral("yesterday"));
    EXPECT_TRUE(model().watchedFolders().isEmpty());
    EXPECT_EQ(model().lastScan(), std::nullopt);
}

TEST_F(LibraryModelTest, WithoutADatabaseNothingChanges)
{
    m_dir.write(QStringLiteral("Olvex Varnel"), "a file where the folder should be");
    ASSERT_FALSE(model().hasDatabase());
    ASSERT_TRUE(model().statusMessage().has_value());
    EXPECT_TRUE(model().statusMessage()->startsWith(QLatin1String("Library database unavailable: ")));
    const Track track = makeTrack(QStringLiteral("/m/a.mp3"));
    model().setRating(3, track);
    model().recordPlay(track);
    EXPECT_TRUE(model().refreshTags(track).isFinished());
    EXPECT_TRUE(model().rescan().isFinished());
    EXPECT_FALSE(model().isScanning());
    EXPECT_TRUE(model().tracks().isEmpty());
}

struct StaleCase {
    const char* name;
    bool hasTracks;
    std::optional<qint64> lastScanAgoSeconds;
    bool stale;
};

class LibraryStaleness : public ::testing::TestWithParam<StaleCase> {};

TEST_P(LibraryStaleness, Decides)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, Qt::UTC);
    std::optional<QDateTime> lastScan;
    if (GetParam().lastScanAgoSeconds)
        lastScan = now.addSecs(-*GetParam().lastScanAgoSeconds);
    EXPECT_EQ(isLibraryStale(GetParam().hasTracks, lastScan, now), GetParam().stale);
}

INSTANTIATE_TEST_SUITE_P(Cases, LibraryStaleness,
                         ::testing::Values(StaleCase{"TwentyThreeHours", true, 23 * 3600, false},
                                           StaleCase{"OneDay", true, 24 * 3600, true},
                                           StaleCase{"InTheFuture", true, -3600, true},
                                           StaleCase{"NeverScanned", true, std::nullopt, true},
                                           StaleCase{"NoTracks", false, 60, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibraryModelTest, RescanIfStaleWaitsThenScans)
{
    place("tagged.mp3", QStringLiteral("a.mp3"));
    m_defaults->setStringList(QString::fromLatin1(library_keys::kWatchedFolders), {m_dir.file(QStringLiteral("media"))});
    model().setStaleRescanDelayMs(50);
    auto future = model().rescanIfStale(); // empty library: stale
    EXPECT_FALSE(future.isFinished());
    EXPECT_FALSE(model().isScanning()); // nothing before the delay
    waitFor(future);
    EXPECT_EQ(model().tracks().size(), 1);

    m_now = m_now.addSecs(23 * 3600);
    EXPECT_TRUE(model().rescanIfStale().isFinished()); // fresh: no scan
    EXPECT_FALSE(model().isScanning());
}

} // namespace
} // namespace varnel
