/*
 * Turns a folder node or a track, together with a FolderRowContext, into playback or into menu
 * entries whose callbacks run later. A track's id doubles as its file path, and the decode tier of
 * that path decides whether it counts as music or video. A click works on the tracks directly in
 * the folder, while the folder commands gather the whole subtree through FolderNode::allTracks.
 * Entries that depend on an optional function are left out when that function is empty.
 */
#include "pages/FolderMenus.h"

#include "library/AudioDecodeTier.h"
#include "library/LibraryDisplay.h"

#include <QFileInfo>

namespace varnel::folder_rows {
namespace {

// Looks only at the folder's direct tracks, so subfolders add nothing, and keeps their order,
// which activateTrack relies on for its index.
QList<Track> ownOfKind(const FolderNode& folder, bool (*kind)(QStringView))
{
    QList<Track> tracks;
    for (const Track& track : folder.tracks)
        if (kind(track.id))
            tracks.append(track);
    return tracks;
}

// Copies in the same order, so an index found in the list is still right for the vector handed to
// the player.
std::vector<Track> asVector(const QList<Track>& tracks)
{
    return std::vector<Track>(tracks.begin(), tracks.end());
}

// "Add to Playlist": the playlists, a divider when there are any, then "New Playlist".
MenuEntry addToPlaylistMenu(const Track& track, const LibraryPageHooks& hooks)
{
    QList<MenuEntry> children;
    // This calls hooks.playlists without testing it, and an empty std::function throws when
    // called. trackMenu therefore asks offersPlaylists() before coming here.
    const QList<PlaylistChoice> playlists = hooks.playlists();
    for (const PlaylistChoice& playlist : playlists) {
        // The callback keeps its own copies of the function and both ids, because the loop
        // variable and the local hooks are gone by the time the entry is chosen.
        children << MenuEntry::item(
            playlist.name, [add = hooks.addToPlaylist, id = playlist.id, trackID = track.id] { add(id, {trackID}); }, true);
    }
    if (!playlists.isEmpty())
        children << MenuEntry::divider();
    if (hooks.makeFromFolder)
        children << MenuEntry::item(QStringLiteral("New Playlist"),
                                    [make = hooks.makeFromFolder, track] { make(playlistNameForTrack(track), {track}); });
    return MenuEntry::submenu(QStringLiteral("Add to Playlist"), children);
}

} // namespace

QList<Track> ownMusic(const FolderNode& folder)
{
    return ownOfKind(folder, decode_tier::isAudioFile);
}

QList<Track> ownVideos(const FolderNode& folder)
{
    return ownOfKind(folder, decode_tier::isVideoFile);
}

QList<Track> playableTracks(const FolderNode& folder)
{
    return filterPlayableTracks(FolderNode::allTracks(folder));
}

void activateTrack(const FolderNode& folder, const Track& track, const FolderRowContext& context)
{
    // A path that is neither audio nor video matches neither branch below, so the click does
    // nothing.
    const AudioDecodeTier tier = decode_tier::forPath(track.id);
    if (decode_tier::isAudio(tier)) {
        const QList<Track> music = ownMusic(folder);
        // The position is found by id: in a folder with music a, b, c, a click on b plays all
        // three from index 1. If the id is not in the list, nothing is played.
        for (qsizetype index = 0; index < music.size(); ++index) {
            if (music[index].id == track.id) {
                context.music.play(asVector(music), index);
                return;
            }
        }
    } else if (decode_tier::isVideo(tier) && context.hooks && context.hooks->playVideo) {
        context.hooks->playVideo(track, ownVideos(folder));
    }
}

void playFolder(const FolderNode& folder, const FolderRowContext& context)
{
    // An empty batch means there is nothing to play and the call ends quietly. Without hooks,
    // playBatch receives an empty VideoPlay.
    if (const std::optional<PlayBatch> batch = preferredPlayBatch(playableTracks(folder)))
        playBatch(*batch, 0, context.music, context.hooks ? context.hooks->playVideo : VideoPlay());
}

void playFolderNext(const FolderNode& folder, const FolderRowContext& context)
{
    // For tracks A, B, C the calls go out as C, B, A, which leaves A, B, C after the current
    // track. The index is signed, so an empty list starts at -1 and the loop is skipped.
    const QList<Track> music = filterAudioTracks(FolderNode::allTracks(folder));
    // Each call goes straight after the current track, so the last goes first.
    for (qsizetype index = music.size() - 1; index >= 0; --index)
        context.music.playNext(music[index]);
}

QList<MenuEntry> folderMenu(const FolderNode& folder, const FolderRowContext& context)
{
    // A null hooks pointer becomes an empty set of hooks, so the tests below only have to check
    // each function.
    const LibraryPageHooks hooks = context.hooks ? *context.hooks : LibraryPageHooks{};
    QList<MenuEntry> menu;
    // Folder and context are captured by value, but the copied context still holds the raw hooks
    // pointer. The hooks must therefore stay alive until the entry is chosen.
    menu << MenuEntry::item(QStringLiteral("Play Folder"), [folder, context] { playFolder(folder, context); });
    // Tests the same subtree that playFolderNext queues, so a folder with music only in its
    // subfolders gets the entry too.
    if (!filterAudioTracks(FolderNode::allTracks(folder)).isEmpty())
        menu << MenuEntry::item(QStringLiteral("Play Folder Next"), [folder, context] { playFolderNext(folder, context); });
    if (hooks.makeFromFolder && !context.secureModeActive)
        menu << MenuEntry::item(QStringLiteral("Save Folder as Playlist"),
                                [make = hooks.makeFromFolder, folder] { make(folder.name, playableTracks(folder)); });
    // Collected apart from the menu so that the divider is added only when at least one of these
    // entries exists.
    QList<MenuEntry> videoItems;
    if (hooks.prepare)
        videoItems << MenuEntry::item(QStringLiteral("Prepare Videos for Instant Playback"),
                                      [prepare = hooks.prepare, path = folder.id] { prepare(path); });
    if (hooks.convertAndReplace)
        videoItems << MenuEntry::item(QStringLiteral("Convert & Replace Originals in This Folder…"),
                                      [convert = hooks.convertAndReplace, path = folder.id] { convert(path); });
    if (!videoItems.isEmpty())
        menu << MenuEntry::divider() << videoItems;
    if (context.moveToVault)
        menu << MenuEntry::divider()
             << MenuEntry::item(QStringLiteral("Move Folder into Secure Vault…"),
                                [move = context.moveToVault, path = folder.id] { move(path); });
    return menu;
}

QList<MenuEntry> trackMenu(const FolderNode& folder, const Track& track, const FolderRowContext& context)
{
    const LibraryPageHooks hooks = context.hooks ? *context.hooks : LibraryPageHooks{};
    const AudioDecodeTier tier = decode_tier::forPath(track.id);
    QList<MenuEntry> menu;
    if (decode_tier::isVideo(tier)) {
        // The list of sibling videos is built together with the menu, not when the entry is
        // chosen.
        if (hooks.playVideo)
            menu << MenuEntry::item(QStringLiteral("Play Video"),
                                    [play = hooks.playVideo, track, videos = ownVideos(folder)] { play(track, videos); });
        // Preparing and converting are offered for the videoPending tier alone; other video tiers
        // get just the play entry.
        if (tier == AudioDecodeTier::videoPending) {
            if (hooks.prepare)
                menu << MenuEntry::item(QStringLiteral("Prepare for Instant Playback"),
                                        [prepare = hooks.prepare, path = track.id] { prepare(path); });
            if (hooks.convertAndReplace)
                menu << MenuEntry::item(QStringLiteral("Convert & Replace Original…"),
                                        [convert = hooks.convertAndReplace, path = track.id] { convert(path); });
        }
    } else if (decode_tier::isAudio(tier)) {
        menu << MenuEntry::item(QStringLiteral("Play Next"), [play = context.music.playNext, track] { play(track); });
        menu << MenuEntry::item(QStringLiteral("Add to Queue"), [add = context.music.addToQueue, track] { add(track); });
        if (context.editTags)
            menu << MenuEntry::item(QStringLiteral("Edit Tags…"), [edit = context.editTags, track] { edit(track); });
    }
    // The offersPlaylists() test also protects the unchecked hooks.playlists() call in
    // addToPlaylistMenu.
    if (hooks.offersPlaylists() && !context.secureModeActive)
        menu << MenuEntry::divider() << addToPlaylistMenu(track, hooks);
    if (context.moveToVault)
        menu << MenuEntry::divider()
             << MenuEntry::item(QStringLiteral("Move into Secure Vault…"),
                                [move = context.moveToVault, path = track.id] { move(path); });
    return menu;
}

QString playlistNameForTrack(const Track& track)
{
    // Works on the path text: "/music/Live.2019.mp3" has the suffix "mp3", so four characters
    // including the dot are chopped and the last piece is "Live.2019". Only the last extension
    // goes. An empty id yields no pieces and falls back to the title.
    QString path = track.id;
    const QString suffix = QFileInfo(path).suffix();
    if (!suffix.isEmpty())
        path.chop(suffix.size() + 1);
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? track.title : pieces.last();
}

} // namespace varnel::folder_rows
