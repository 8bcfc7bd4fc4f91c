#pragma once

#include <QString>
#include <QStringList>

namespace varnel {

// Where "Save Queue as Playlist" puts a queue: the playlists model implements it (its create
// trims the name, names a blank one "New Playlist", appends the playlist and saves the file).
// Until the playlists model is part of the build there is none, and the save is not offered.
// Main thread.
class QueuePlaylistCreator {
public:
    virtual ~QueuePlaylistCreator() = default;
    // `name` as typed; `trackIDs` in queue order, duplicates included.
    virtual void create(const QString& name, const QStringList& trackIDs) = 0;
};

} // namespace varnel
