// The Songs table over 100,000 generated tracks.
// songs_filter_100k: a new filter text until the model holds its rows, against one pass that
// lower-cases every title, artist, album and genre (the least a filter without kept keys does).
// songs_order_100k: the re-sort after the tracks change, against lower-casing (artist, album,
// title) and one std::stable_sort of those triples.
#include "library/Track.h"
#include "pages/SongsModel.h"
#include "support/BenchLine.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <vector>

using namespace varnel;

namespace {

constexpr int kTracks = 100'000;

QList<Track> generatedTracks()
{
    QList<Track> tracks;
    tracks.reserve(kTracks);
    for (int index = 0; index < kTracks; ++index) {
        Track track;
        // Scrambled so the sort has work to do.
        const int key = int((quint64(index) * 7919) % kTracks);
        track.id = QStringLiteral("/music/artist %1/album %2/track %3.mp3").arg(key % 2000).arg(key % 9000).arg(index);
        track.title = QStringLiteral("Track Title %1").arg(key);
        track.artist = QStringLiteral("Artist Name %1").arg(key % 2000);
        track.album = QStringLiteral("Album Name %1").arg(key % 9000);
        track.genre = QStringLiteral("Genre %1").arg(key % 40);
        track.durationSeconds = 180;
        tracks.append(track);
    }
    return tracks;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QList<Track> tracks = generatedTracks();

    SongsModel model;
    model.setSource(tracks);
    int round = 0;
    const double filter = bench::bestSeconds([&] {
        // Alternate so every run is a new filter.
        model.setFilter((round++ % 2) ? QStringLiteral("name 12") : QStringLiteral("title 3"));
    }, 5);
    if (model.rows().isEmpty()) {
        std::fprintf(stderr, "the filter matched nothing\n");
        return 1;
    }
    qsizetype lowered = 0;
    const double lowering = bench::bestSeconds([&] {
        lowered = 0;
        for (const Track& track : tracks)
            lowered += track.title.toLower().size() + track.artist.toLower().size() + track.album.toLower().size()
                       + track.genre.toLower().size();
    }, 5);
    bench::report(QStringLiteral("songs_filter_100k"), filter * 1000, lowering * 1000, QStringLiteral("ms"));

    // A changed title in every tenth track changes the keys: the model sorts anew.
    QList<Track> changed = tracks;
    for (qsizetype index = 0; index < changed.size(); index += 10)
        changed[index].title += QStringLiteral(" (live)");
    int flip = 0;
    model.setFilter(QString());
    const double order = bench::bestSeconds([&] { model.setSource((flip++ % 2) ? tracks : changed); }, 5);
    const double anchor = bench::bestSeconds([&] {
        std::vector<std::tuple<QString, QString, QString>> keys;
        keys.reserve(std::size_t(tracks.size()));
        for (const Track& track : changed)
            keys.emplace_back(track.artist.toLower(), track.album.toLower(), track.title.toLower());
        std::stable_sort(keys.begin(), keys.end());
    }, 5);
    bench::report(QStringLiteral("songs_order_100k"), order * 1000, anchor * 1000, QStringLiteral("ms"));

    // A rating changes nothing the order depends on: the rows update in place, with no sort.
    QList<Track> rated = changed;
    const double rating = bench::bestSeconds([&] {
        rated[5].rating = (rated[5].rating + 1) % 6;
        model.setSource(rated);
    }, 5);
    bench::report(QStringLiteral("songs_rating_100k"), rating * 1000, anchor * 1000, QStringLiteral("ms"));
    return lowered > 0 ? 0 : 1;
}
