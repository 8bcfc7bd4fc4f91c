#pragma once

#include "library/LibraryDisplay.h"
#include "library/Track.h"
#include "pages/VaultMoves.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace varnel {

class PlayerModel;

// What the library pages do to the music player, as functions so tests can watch them.
struct MusicActions {
    std::function<void(const std::vector<Track>& tracks, qint64 startIndex)> play;
    std::function<void(const Track& track)> playNext;
    std::function<void(const Track& track)> addToQueue;

    static MusicActions of(PlayerModel& player);
};

// Plays the video session's `track` with `queue` as its queue and shows Now Playing.
using VideoPlay = std::function<void(const Track& track, const QList<Track>& queue)>;

// Plays `batch` from `index`: songs through `music`, videos through `playVideo` with the whole
// batch as their queue. Nothing for an index outside the batch or a missing action.
void playBatch(const PlayBatch& batch, qsizetype index, const MusicActions& music, const VideoPlay& playVideo);

// A playlist as the menus offer it.
struct PlaylistChoice {
    QString id;
    QString name;
};

// Secure Mode's private folders as the watched-folder bar shows and changes them.
struct SecureFolderHooks {
    std::function<QStringList()> folders;
    std::function<void(const QStringList& folders)> addFolders;
    std::function<void(const QString& folder)> removeFolder;
    std::function<bool()> isScanning;
    // The vault's progress text while it works (none otherwise), and the badge's help text.
    std::function<std::optional<QString>()> vaultStatus;
    std::function<QString()> vaultHelp;

    bool isWired() const { return folders && addFolders && removeFolder; }
};

// The services of other subsystems the library pages offer in their menus. The application
// wires each one when its model is part of the build; until then a menu leaves the entry out
// (a menu never shows an item that can do nothing).
struct LibraryPageHooks {
    // The playlists model: its playlists in stored order; appending ids to one and saving;
    // a playlist of a folder's playable tracks (or of one track), named; a new playlist of ids.
    std::function<QList<PlaylistChoice>()> playlists;
    std::function<void(const QString& playlistID, const QStringList& trackIDs)> addToPlaylist;
    std::function<void(const QString& name, const QList<Track>& tracks)> makeFromFolder;
    std::function<void(const QString& name, const QStringList& trackIDs)> createPlaylist;
    // The prepare queue: prepare the videos of a file or folder for instant playback, and the
    // same replacing the originals after its own confirmation.
    std::function<void(const QString& path)> prepare;
    std::function<void(const QString& path)> convertAndReplace;
    // The video session: plays the video with the list as its queue and shows Now Playing.
    VideoPlay playVideo;

    // Secure Mode's rescan of its private folders: the tag sheet runs it after rewriting files
    // while the mode is on (the library never holds private files).
    std::function<void()> secureRescan;
    SecureFolderHooks secureFolders;
    // Secure Mode's vault: moves into it (drops, row actions, the bar's importer).
    std::optional<VaultServices> vault;

    bool offersPlaylists() const { return playlists && addToPlaylist; }
};

} // namespace varnel
