#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace varnel {

// A named, ordered list of library tracks, held by their absolute paths (the Track ids). Paths
// that are not, or no longer, in the library stay in the list; a path may appear twice. A
// plain value; identity is `id`.
struct Playlist {
    QUuid id;
    QString name;
    QStringList trackIDs;
    QDateTime createdAt; // UTC
    QDateTime updatedAt; // UTC; when the name or the tracks last changed

    friend bool operator==(const Playlist&, const Playlist&) = default;

    // Moves the entries at `offsets` (positions out of range are dropped) as one block, in
    // their order, to `destination`, a position counted in the list before the move (0 in
    // front, size() behind the last). A destination out of range, or no valid offset, changes
    // nothing. Leaves updatedAt alone.
    void moveTracks(const QSet<qsizetype>& offsets, qsizetype destination);
};

// All playlists in display order: new ones are appended and nothing re-sorts the list. The
// edits take the time of the change and set a playlist's updatedAt to it only when the edit
// changed the playlist. Lookups by id act on the first playlist with that id. A plain value.
struct PlaylistCollection {
    QList<Playlist> playlists;

    friend bool operator==(const PlaylistCollection&, const PlaylistCollection&) = default;

    std::optional<Playlist> playlist(const QUuid& id) const;
    // Stores the name trimmed; a blank name changes nothing.
    void rename(const QUuid& id, const QString& newName, const QDateTime& time);
    // Removes every playlist with `id`.
    void remove(const QUuid& id);
    // Appends the paths as they are: no de-duplication.
    void addTracks(const QStringList& trackIDs, const QUuid& playlistID, const QDateTime& time);
    // An index out of range changes nothing.
    void removeTrack(qsizetype index, const QUuid& playlistID, const QDateTime& time);
    // Every entry `from` becomes `to` in every playlist (a file that was replaced by another);
    // true when anything changed.
    bool rekeyTrack(const QString& from, const QString& to, const QDateTime& time);

    // The first playlist with `id`, or null.
    Playlist* find(const QUuid& id);
};

// Trims white space and line breaks from both ends, as every name the user types is stored.
QString trimmedPlaylistName(const QString& name);

} // namespace varnel
