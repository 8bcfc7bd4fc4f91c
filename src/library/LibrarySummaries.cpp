/*
 * Derives the browse lists, album totals, songs order and search results from a list of tracks.
 * Names are counted or tracks grouped in a QHash by exact text, and since a QHash iterates in no
 * defined order, the name lists are sorted afterwards. Both sorts work on keys prepared once per
 * entry, then move the entries out in key order. Nothing is kept between calls.
 */
#include "library/LibrarySummaries.h"

#include "library/PathOrder.h"

#include <algorithm>

namespace varnel {

QList<NameSummary> NameSummary::summaries(const QHash<QString, QList<Track>>& groups)
{
    QList<NameSummary> out;
    out.reserve(groups.size());
    for (auto it = groups.begin(); it != groups.end(); ++it)
        out.append({it.key(), it->size()});
    return out;
}

void NameSummary::sortByName(QList<NameSummary>& summaries)
{
    QList<std::pair<QString, NameSummary>> keyed;
    keyed.reserve(summaries.size());
    // The key is made before the summary is moved from. Composing it here also shortens the
    // comparisons: "e" with U+0301 becomes U+00E9, which plainLess compares without normalizing
    // again.
    for (NameSummary& summary : summaries)
        keyed.append({path_order::composed(summary.name.toLower()), std::move(summary)});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return path_order::plainLess(a.first, b.first); });
    summaries.clear();
    for (auto& [key, summary] : keyed)
        summaries.append(std::move(summary));
}

namespace {

QList<NameSummary> countedAndSorted(const QHash<QString, qsizetype>& counts)
{
    QList<NameSummary> out;
    out.reserve(counts.size());
    for (auto it = counts.begin(); it != counts.end(); ++it)
        out.append({it.key(), it.value()});
    NameSummary::sortByName(out);
    return out;
}

} // namespace

QList<NameSummary> NameSummary::genres(const QList<Track>& tracks)
{
    QHash<QString, qsizetype> counts;
    for (const Track& track : tracks) {
        // A row without a genre tag holds an empty genre, which is no genre to browse. Artists
        // need no such test for rows from buildRow, which stores a placeholder name.
        if (!track.genre.isEmpty())
            ++counts[track.genre];
    }
    return countedAndSorted(counts);
}

QList<NameSummary> NameSummary::artists(const QList<Track>& tracks)
{
    QHash<QString, qsizetype> counts;
    for (const Track& track : tracks)
        ++counts[track.artist];
    return countedAndSorted(counts);
}

// Doesn't check that the tracks belong to the album: pass one group, such as an entry of
// groupByAlbum. Artists are compared exactly, so "Beck" and "beck" make it a various-artists
// album.
AlbumSummary AlbumSummary::summarize(const QString& album, const QList<Track>& tracks)
{
    AlbumSummary summary;
    summary.id = album;
    summary.album = album;
    // Starts false for an empty list, so front() below is not called on it.
    bool oneArtist = !tracks.isEmpty();
    for (const Track& track : tracks) {
        if (track.artist != tracks.front().artist)
            oneArtist = false;
        summary.totalDurationSeconds += track.durationSeconds;
    }
    summary.artist = oneArtist ? tracks.front().artist : QString::fromLatin1(kVariousArtists);
    summary.trackCount = tracks.size();
    return summary;
}

// Within a group the tracks keep their order from the input.
QHash<QString, QList<Track>> groupByAlbum(const QList<Track>& tracks)
{
    QHash<QString, QList<Track>> groups;
    for (const Track& track : tracks)
        groups[track.album].append(track);
    return groups;
}

QHash<QString, QList<Track>> groupByArtist(const QList<Track>& tracks)
{
    QHash<QString, QList<Track>> groups;
    for (const Track& track : tracks)
        groups[track.artist].append(track);
    return groups;
}

bool libraryOrder(const Track& a, const Track& b)
{
    // The first field that differs decides; the album matters only between equal artists.
    for (const auto field : {&Track::artist, &Track::album, &Track::title}) {
        const int order = path_order::plainCompare((a.*field).toLower(), (b.*field).toLower());
        if (order != 0)
            return order < 0;
    }
    // Equal tracks must give false, as the standard sorts need a strict ordering.
    return false;
}

QList<Track> sortedInLibraryOrder(QList<Track> tracks)
{
    // Sorting small keys with an index avoids moving whole tracks at each step.
    struct Keyed {
        QString artist, album, title;
        qsizetype index;
    };
    QList<Keyed> keyed;
    keyed.reserve(tracks.size());
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        keyed.append({path_order::composed(tracks[i].artist.toLower()), path_order::composed(tracks[i].album.toLower()),
                      path_order::composed(tracks[i].title.toLower()), i});
    }
    // Must compare the same fields in the same sequence as libraryOrder, or the two orders drift
    // apart.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (const int order = path_order::plainCompare(a.artist, b.artist))
            return order < 0;
        if (const int order = path_order::plainCompare(a.album, b.album))
            return order < 0;
        return path_order::plainCompare(a.title, b.title) < 0;
    });
    QList<Track> out;
    out.reserve(tracks.size());
    // Each index occurs once, so no track is moved from twice; the list is this function's own
    // parameter.
    for (const Keyed& entry : keyed)
        out.append(std::move(tracks[entry.index]));
    return out;
}

QList<Track> filterTracks(const QList<Track>& tracks, const QString& query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return tracks;
    QList<Track> out;
    for (const Track& track : tracks) {
        // The query is one piece of text sought in each field separately: "miles blue" doesn't
        // find artist "Miles" with album "Blue".
        if (track.title.contains(needle, Qt::CaseInsensitive) || track.artist.contains(needle, Qt::CaseInsensitive)
            || track.album.contains(needle, Qt::CaseInsensitive) || track.genre.contains(needle, Qt::CaseInsensitive)) {
            out.append(track);
        }
    }
    return out;
}

} // namespace varnel
