/*
 * Edits playlists as plain values in memory; saving is up to the caller. The collection's edits
 * look a playlist up by id and change it through one helper, which compares it with a copy taken
 * before and stamps the time only on a difference. Moving tracks works on a single playlist and
 * bypasses that helper.
 */
#include "collections/Playlist.h"

#include <algorithm>
#include <utility>

namespace varnel {
namespace {

// Runs `edit` on `playlist` and stamps `time` when the edit changed it.
template <typename Edit>
void editStamped(Playlist& playlist, const QDateTime& time, Edit edit)
{
    // Qt's containers share their data until written to, so this copy is cheap. The comparison
    // covers `updatedAt` too, so the stamp has to come after it.
    const Playlist before = playlist;
    edit(playlist);
    if (playlist != before)
        playlist.updatedAt = time;
}

} // namespace

QString trimmedPlaylistName(const QString& name)
{
    return name.trimmed();
}

void Playlist::moveTracks(const QSet<qsizetype>& offsets, qsizetype destination)
{
    const qsizetype count = trackIDs.size();
    QList<qsizetype> valid;
    for (qsizetype offset : offsets) {
        if (offset >= 0 && offset < count)
            valid.append(offset);
    }
    // A destination equal to `count` is valid and means behind the last entry.
    if (valid.isEmpty() || destination < 0 || destination > count)
        return;
    std::sort(valid.begin(), valid.end());
    QStringList moved;
    for (qsizetype offset : valid)
        moved.append(trackIDs.at(offset));
    // Removes from the back, so that the smaller offsets still point at their entries.
    for (auto it = valid.crbegin(); it != valid.crend(); ++it)
        trackIDs.removeAt(*it);
    // Each moved entry that stood before the destination shifts it left by one. Moving {0, 2} of A
    // B C D to 3 leaves B D; two were before 3, so the block goes in at 1: B A C D.
    const auto before = std::count_if(valid.cbegin(), valid.cend(), [destination](qsizetype offset) {
        return offset < destination;
    });
    qsizetype at = destination - before;
    for (const QString& id : std::as_const(moved))
        trackIDs.insert(at++, id);
}

std::optional<Playlist> PlaylistCollection::playlist(const QUuid& id) const
{
    for (const Playlist& candidate : playlists) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

Playlist* PlaylistCollection::find(const QUuid& id)
{
    // The pointer leads into `playlists` and is good only until that list is next changed or
    // copied.
    for (Playlist& candidate : playlists) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

void PlaylistCollection::rename(const QUuid& id, const QString& newName, const QDateTime& time)
{
    const QString name = trimmedPlaylistName(newName);
    Playlist* target = name.isEmpty() ? nullptr : find(id);
    if (!target)
        return;
    editStamped(*target, time, [&name](Playlist& playlist) { playlist.name = name; });
}

void PlaylistCollection::remove(const QUuid& id)
{
    playlists.removeIf([&id](const Playlist& playlist) { return playlist.id == id; });
}

void PlaylistCollection::addTracks(const QStringList& trackIDs, const QUuid& playlistID, const QDateTime& time)
{
    Playlist* target = trackIDs.isEmpty() ? nullptr : find(playlistID);
    if (!target)
        return;
    editStamped(*target, time, [&trackIDs](Playlist& playlist) { playlist.trackIDs += trackIDs; });
}

void PlaylistCollection::removeTrack(qsizetype index, const QUuid& playlistID, const QDateTime& time)
{
    Playlist* target = find(playlistID);
    if (!target)
        return;
    editStamped(*target, time, [index](Playlist& playlist) {
        if (index >= 0 && index < playlist.trackIDs.size())
            playlist.trackIDs.removeAt(index);
    });
}

bool PlaylistCollection::rekeyTrack(const QString& from, const QString& to, const QDateTime& time)
{
    bool changed = false;
    if (from == to)
        return changed;
    for (Playlist& playlist : playlists) {
        // Playlists without `from` are skipped, so `changed` becomes true only when an entry is
        // really replaced.
        if (!playlist.trackIDs.contains(from))
            continue;
        editStamped(playlist, time, [&](Playlist& edited) {
            for (QString& id : edited.trackIDs) {
                if (id == from)
                    id = to;
            }
        });
        changed = true;
    }
    return changed;
}

} // namespace varnel
