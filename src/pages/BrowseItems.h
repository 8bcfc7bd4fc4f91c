#pragma once

#include "library/Track.h"

#include <QList>
#include <QString>

#include <optional>

namespace varnel {

// One card of the Albums or Artists page, or one row of the Genres page.
struct BrowseItem {
    QString title;    // the album, artist or genre exactly as the tracks have it
    QString subtitle; // "12 songs" (cards), "12 tracks" (genres)
    std::optional<Track> representativeTrack; // whose artwork a card shows
    QString accessibilityLabel;               // "title — subtitle"
};

enum class BrowseKind { albums, artists, genres };

// The items of a browse page over its source music: albums and artists grouped by exact text
// and ordered by lower-cased name (stable), each card showing the artwork of its first track
// in source order; genres without the empty genre. Pure.
QList<BrowseItem> browseItems(BrowseKind kind, const QList<Track>& sourceTracks);

} // namespace varnel
