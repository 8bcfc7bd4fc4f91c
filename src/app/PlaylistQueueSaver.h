#pragma once

#include "collections/PlaylistsModel.h"
#include "pages/QueuePlaylistCreator.h"

namespace varnel {

// Up Next's "Save Queue as Playlist" into the playlists model (which trims the name, names a
// blank one "New Playlist", appends the playlist and saves the file). Main thread.
class PlaylistQueueSaver final : public QueuePlaylistCreator {
public:
    explicit PlaylistQueueSaver(PlaylistsModel& playlists)
        : m_playlists(playlists)
    {
    }
    void create(const QString& name, const QStringList& trackIDs) override { m_playlists.create(name, trackIDs); }

private:
    PlaylistsModel& m_playlists;
};

} // namespace varnel
