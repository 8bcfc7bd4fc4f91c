#pragma once

#include "collections/Playlist.h"
#include "library/Track.h"

#include <QString>

namespace varnel {

// The playlist detail's second header line: "3 songs · 1 video · 14:05", "0 tracks · 0:00",
// then " · N not in library" when entries lack a library track. `libraryTracks` is what
// PlaylistsModel::tracks gives for the playlist. Pure.
QString playlistSummaryText(const Playlist& playlist, const QList<Track>& libraryTracks);

} // namespace varnel
