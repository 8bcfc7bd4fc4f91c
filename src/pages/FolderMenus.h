#pragma once

#include "library/FolderNode.h"
#include "pages/LibraryPageHooks.h"
#include "pages/MenuEntry.h"

#include <functional>

namespace varnel {

// What the folder tree's rows do: the click on a track, and the folder and track menus.
// Pure decisions over the context's functions. Main thread (the functions run there).
struct FolderRowContext {
    MusicActions music;
    const LibraryPageHooks* hooks = nullptr;
    // Opens the tag sheet for one track.
    std::function<void(const Track& track)> editTags;
    // Offered only while Secure Mode is on and the vault is mounted.
    std::function<void(const QString& path)> moveToVault;
    // Secure Mode on: nothing is offered that would write names into the playlists.
    bool secureModeActive = false;
};

namespace folder_rows {

// The folder's own music and video tracks, in order.
QList<Track> ownMusic(const FolderNode& folder);
QList<Track> ownVideos(const FolderNode& folder);
// Every playable track below the folder in tree order, music and videos alike.
QList<Track> playableTracks(const FolderNode& folder);

// A click on a track of `folder`: music plays the folder's own music from it; a video plays
// with the folder's own videos; other files do nothing.
void activateTrack(const FolderNode& folder, const Track& track, const FolderRowContext& context);
// The folder's music, when it has any, else its videos (from the first); else nothing.
void playFolder(const FolderNode& folder, const FolderRowContext& context);
// Puts the folder's music after the current track, in folder order.
void playFolderNext(const FolderNode& folder, const FolderRowContext& context);

QList<MenuEntry> folderMenu(const FolderNode& folder, const FolderRowContext& context);
QList<MenuEntry> trackMenu(const FolderNode& folder, const Track& track, const FolderRowContext& context);

// The name of a one-track playlist: the file name without its extension, else the title.
QString playlistNameForTrack(const Track& track);

} // namespace folder_rows
} // namespace varnel
