// A 100,000-track library: loading all rows through LibraryDatabase against a bare sqlite3
// fetch of the same file; building the folder tree against a plain sort of the same paths;
// the summaries and one filter pass against one pass that lower-cases every title; then one
// recorded play on the same file.
#include "LibraryBench.h"

#include "library/AudioDecodeTier.h"
#include "library/FolderNode.h"
#include "library/LibraryDatabase.h"
#include "library/LibrarySummaries.h"
#include "support/BenchLine.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace varnel::bench_library {
namespace {

constexpr int kTracks = 100'000;
// Each figure is the best of several runs, both ours and the anchor's: the machine is shared.
constexpr int kRepeats = 7;

QList<Track> makeTracks()
{
    static const char* genres[] = {"Rock", "Jazz", "Pop", "Classical", "Ambient", "Folk", "", "Electronic"};
    QList<Track> tracks;
    tracks.reserve(kTracks);
    const QDateTime added = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < kTracks; ++i) {
        const int artist = i % 997;
        const int album = (i / 7) % 13;
        Track track;
        track.id = QStringLiteral("/music/Artist %1/Album %2/%3 Track Title Number %4.mp3")
                       .arg(artist)
                       .arg(album)
                       .arg(i % 40 + 1)
                       .arg(i);
        track.title = QStringLiteral("Track Title Number %1").arg(i);
        track.artist = QStringLiteral("Artist %1").arg(artist);
        track.album = QStringLiteral("Album %1 of Artist %2").arg(album).arg(artist);
        track.genre = QString::fromLatin1(genres[i % 8]);
        track.durationSeconds = 180 + i % 120;
        track.addedAt = added;
        tracks.append(track);
    }
    // Stored in walk order, as a scan stores them.
    std::sort(tracks.begin(), tracks.end(), [](const Track& a, const Track& b) { return a.id < b.id; });
    return tracks;
}

// The anchor: step through every row reading every column through the C API.
qsizetype bareFetch(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return -1;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, title, artist, album, genre, durationSeconds, rating, playCount, addedAt FROM track",
                       -1, &statement, nullptr);
    qsizetype rows = 0;
    qint64 checksum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column : {0, 1, 2, 3, 4, 8})
            checksum += sqlite3_column_bytes(statement, column) + (sqlite3_column_text(statement, column) ? 1 : 0);
        checksum += qint64(sqlite3_column_double(statement, 5)) + sqlite3_column_int64(statement, 6)
            + sqlite3_column_int64(statement, 7);
        ++rows;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    benchmark::DoNotOptimize(checksum);
    return rows;
}

} // namespace

bool runBrowseBench()
{
    QTemporaryDir work(QStringLiteral("/tmp/varnel-browse-bench-XXXXXX"));
    const QString path = work.path() + QStringLiteral("/library.sqlite");
    const QList<Track> generated = makeTracks();
    LibraryDatabase database(path);
    database.dbQueue().write([&](SqliteConnection& db) { LibraryDatabase::upsert(db, generated); });

    // Each run's result is kept until the end, as the anchor frees nothing either: assigning over
    // the last result would time freeing 100,000 tracks along with loading them.
    QList<QList<Track>> loads;
    const double fetchSeconds = bench::bestSeconds([&] {
        loads.append(database.dbQueue().read([](SqliteConnection& db) { return LibraryDatabase::fetchAllTracks(db); }));
    }, kRepeats);
    const QList<Track>& tracks = loads.front();
    qsizetype anchorRows = 0;
    const double bareSeconds = bench::bestSeconds([&] { anchorRows = bareFetch(path); }, kRepeats);
    if (tracks.size() != kTracks || anchorRows != kTracks) {
        std::fprintf(stderr, "row counts differ\n");
        return false;
    }
    bench::report(QStringLiteral("library_load_100k"), fetchSeconds, bareSeconds, QStringLiteral("s"));

    const QStringList watched{QStringLiteral("/music")};
    QList<QList<FolderNode>> trees; // kept, so that freeing a tree isn't timed
    const double treeSeconds = bench::bestSeconds([&] { trees.append(FolderNode::roots(watched, tracks)); }, kRepeats);
    const QList<FolderNode>& roots = trees.front();
    QStringList paths;
    for (const Track& track : tracks)
        paths << track.id;
    const double sortSeconds = bench::bestSeconds([&] {
        QStringList copy = paths;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy);
    }, kRepeats);
    if (roots.size() != 1 || roots[0].totalTrackCount != kTracks) {
        std::fprintf(stderr, "tree is wrong\n");
        return false;
    }
    bench::report(QStringLiteral("library_folder_tree_100k"), treeSeconds, sortSeconds, QStringLiteral("s"));

    const double lowerSeconds = bench::bestSeconds([&] {
        qsizetype total = 0;
        for (const Track& track : tracks)
            total += track.title.toLower().size();
        benchmark::DoNotOptimize(total);
    }, kRepeats);
    QList<NameSummary> artists;
    const double artistSeconds = bench::bestSeconds([&] { artists = NameSummary::artists(tracks); }, kRepeats);
    bench::report(QStringLiteral("library_artist_summaries_100k"), artistSeconds, lowerSeconds, QStringLiteral("s"));
    QList<NameSummary> genres;
    const double genreSeconds = bench::bestSeconds([&] { genres = NameSummary::genres(tracks); }, kRepeats);
    bench::report(QStringLiteral("library_genre_summaries_100k"), genreSeconds, lowerSeconds, QStringLiteral("s"));
    QList<AlbumSummary> albums;
    const double albumSeconds = bench::bestSeconds([&] {
        albums.clear();
        const auto groups = groupByAlbum(tracks);
        for (auto it = groups.begin(); it != groups.end(); ++it)
            albums.append(AlbumSummary::summarize(it.key(), it.value()));
    }, kRepeats);
    bench::report(QStringLiteral("library_album_summaries_100k"), albumSeconds, lowerSeconds, QStringLiteral("s"));
    QList<Track> filtered;
    const double filterSeconds = bench::bestSeconds([&] { filtered = filterTracks(tracks, QStringLiteral("no such tune")); }, kRepeats);
    bench::report(QStringLiteral("library_filter_100k"), filterSeconds, lowerSeconds, QStringLiteral("s"));
    // Classification by extension, which must not allocate, against looking up the
    // lower-cased extension text in the extension sets.
    qsizetype audioOurs = 0;
    const double classifySeconds = bench::bestSeconds([&] {
        audioOurs = 0;
        for (const Track& track : tracks)
            audioOurs += decode_tier::isAudioFile(track.id) ? 1 : 0;
    }, kRepeats);
    qsizetype audioAnchor = 0;
    const double lookupSeconds = bench::bestSeconds([&] {
        audioAnchor = 0;
        for (const Track& track : tracks) {
            const QString extension = decode_tier::pathExtension(track.id).toString().toLower();
            audioAnchor += decode_tier::nativeExtensions().contains(extension)
                    || decode_tier::ffmpegExtensions().contains(extension)
                ? 1
                : 0;
        }
    }, kRepeats);
    bench::report(QStringLiteral("library_classify_100k"), classifySeconds, lookupSeconds, QStringLiteral("s"));
    if (audioOurs != kTracks || audioAnchor != kTracks) {
        std::fprintf(stderr, "classification is wrong\n");
        return false;
    }
    if (artists.size() != 997 || genres.size() != 7 || !filtered.isEmpty()) {
        std::fprintf(stderr, "summaries are wrong\n");
        return false;
    }
    return runRecordPlayBench(path, work.path() + QStringLiteral("/defaults.json"));
}

} // namespace varnel::bench_library
