/*
 * Turns a flat track list into the cards or rows of a browse page. Albums and artists are grouped
 * and summarised by the library helpers, sorted, then joined by name with the first track that
 * carries it; genres come straight from their summaries. Nothing is kept between calls.
 */
#include "pages/BrowseItems.h"

#include "library/LibrarySummaries.h"

#include <algorithm>

namespace varnel {
namespace {

// The first track of each name, in one pass over the source.
QHash<QString, Track> firstTrackBy(const QList<Track>& tracks, QString Track::*field)
{
    QHash<QString, Track> first;
    // A later track of the same name is skipped, so the source order decides whose artwork is
    // shown.
    for (const Track& track : tracks)
        if (!first.contains(track.*field))
            first.insert(track.*field, track);
    return first;
}

BrowseItem card(const QString& title, qsizetype count, const QString& suffix, std::optional<Track> representative)
{
    // A count of 12 and the suffix " songs" give "12 songs", which the accessibility label repeats
    // after the title.
    const QString subtitle = QString::number(count) + suffix;
    return BrowseItem{title, subtitle, std::move(representative), title + QStringLiteral(" — ") + subtitle};
}

} // namespace

QList<BrowseItem> browseItems(BrowseKind kind, const QList<Track>& sourceTracks)
{
    QList<BrowseItem> items;
    switch (kind) {
    case BrowseKind::albums: {
        const QHash<QString, QList<Track>> groups = groupByAlbum(sourceTracks);
        QList<AlbumSummary> albums;
        for (auto group = groups.cbegin(); group != groups.cend(); ++group)
            albums << AlbumSummary::summarize(group.key(), group.value());
        // QHash iterates in no fixed order, so this sort is what orders the page. Comparing
        // lower-cased text puts "abba" before "Beatles", though names that differ only in case
        // stay separate cards.
        std::stable_sort(albums.begin(), albums.end(),
                         [](const AlbumSummary& a, const AlbumSummary& b) { return a.album.toLower() < b.album.toLower(); });
        const QHash<QString, Track> first = firstTrackBy(sourceTracks, &Track::album);
        for (const AlbumSummary& album : albums)
            items << card(album.album, album.trackCount, QStringLiteral(" songs"), first.value(album.album));
        break;
    }
    case BrowseKind::artists: {
        QList<NameSummary> artists = NameSummary::summaries(groupByArtist(sourceTracks));
        NameSummary::sortByName(artists);
        const QHash<QString, Track> first = firstTrackBy(sourceTracks, &Track::artist);
        for (const NameSummary& artist : artists)
            items << card(artist.name, artist.trackCount, QStringLiteral(" songs"), first.value(artist.name));
        break;
    }
    case BrowseKind::genres:
        // Genre rows draw no artwork, so they carry no track.
        for (const NameSummary& genre : NameSummary::genres(sourceTracks))
            items << card(genre.name, genre.trackCount, QStringLiteral(" tracks"), std::nullopt);
        break;
    }
    return items;
}

} // namespace varnel
