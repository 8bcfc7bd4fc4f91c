/*
 * Checks the menus and actions of folder and track rows, the set of open folders, and the flat row
 * list made from it. A Recorder takes the place of the player and the other subsystems: its
 * callbacks add a line of text to one list, so a single comparison covers which calls came, their
 * order and their arguments. Menus are compared as outlines, where "-" is a separator and brackets
 * hold a submenu. Most tests share the small tree from mixedFolder.
 */
#include "PagesTestSupport.h"
#include "pages/FolderMenus.h"
#include "pages/FolderTreeModel.h"
#include "pages/FoldersViewState.h"

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// What the rows asked of the player and the other subsystems, in order.
struct Recorder {
    QStringList calls;
    LibraryPageHooks hooks;
    FolderRowContext context;

    // The flags decide which callbacks exist. One that is left empty stands for an absent
    // subsystem, and the menus are expected to leave out its entries.
    explicit Recorder(bool withHooks = true, bool withVault = false, bool secure = false)
    {
        context.music.play = [this](const std::vector<Track>& tracks, qint64 start) {
            QStringList names;
            for (const Track& track : tracks)
                names << track.title;
            // Records the titles and the start index, as in "play a,b,c @0".
            calls << QStringLiteral("play %1 @%2").arg(names.join(u','), QString::number(start));
        };
        context.music.playNext = [this](const Track& track) { calls << "next " + track.title; };
        context.music.addToQueue = [this](const Track& track) { calls << "queue " + track.title; };
        context.editTags = [this](const Track& track) { calls << "tags " + track.title; };
        if (withHooks) {
            hooks.playlists = [] { return QList<PlaylistChoice>{{"p1", "Road & Rail"}}; };
            hooks.addToPlaylist = [this](const QString& id, const QStringList& ids) { calls << "add " + id + " " + ids.join(u','); };
            hooks.makeFromFolder = [this](const QString& name, const QList<Track>& tracks) {
                calls << QStringLiteral("make %1 %2").arg(name).arg(tracks.size());
            };
            hooks.prepare = [this](const QString& path) { calls << "prepare " + path; };
            hooks.convertAndReplace = [this](const QString& path) { calls << "convert " + path; };
            hooks.playVideo = [this](const Track& track, const QList<Track>& queue) {
                calls << QStringLiteral("video %1 of %2").arg(track.title).arg(queue.size());
            };
        }
        // The context keeps the address of this object's hooks, and the callbacks capture this. A
        // Recorder must therefore stay where it was built: a copy would still write into the first
        // one's calls.
        context.hooks = &hooks;
        if (withVault)
            context.moveToVault = [this](const QString& path) { calls << "vault " + path; };
        context.secureModeActive = secure;
    }
};

Track file(const QString& path)
{
    // The title is the file name without its last suffix, so "/M/a.mp3" shows up in the recorded
    // calls as "a".
    Track track = makeTrack(path, QFileInfo(path).completeBaseName(), QStringLiteral("Artist"));
    return track;
}

// /M: a.mp3, v.mkv, w.mp4; /M/Sub: b.flac, c.ogg; /M/Films: z.mkv
FolderNode mixedFolder()
{
    // Seven files, six of them playable: notes.txt is neither music nor video and is there to show
    // that actions pass over it.
    const QList<Track> tracks{file("/M/a.mp3"), file("/M/v.mkv"), file("/M/w.mp4"), file("/M/notes.txt"),
                              file("/M/Sub/b.flac"), file("/M/Sub/c.ogg"), file("/M/Films/z.mkv")};
    return FolderNode::roots({"/M"}, tracks).first();
}

// Each row of the table gives a file, the subsystems present and the whole menu expected, so an
// extra or misplaced entry fails too. Both v.mkv and w.mp4 are videos, but only the mkv is offered
// preparing and converting.
TEST(FolderMenus, TrackMenusFollowTheTierTheVaultAndSecureMode)
{
    const FolderNode folder = mixedFolder();
    struct Case {
        const char* path;
        bool hooks, vault, secure;
        QStringList outline;
    };
    const QString playlists = QStringLiteral("Add to Playlist[Road & Rail,-,New Playlist]");
    const Case cases[] = {
        {"/M/a.mp3", true, false, false, {"Play Next", "Add to Queue", "Edit Tags…", "-", playlists}},
        {"/M/v.mkv", true, false, false, {"Play Video", "Prepare for Instant Playback", "Convert & Replace Original…", "-", playlists}},
        {"/M/w.mp4", true, false, false, {"Play Video", "-", playlists}},
        {"/M/notes.txt", true, false, false, {"-", playlists}},
        {"/M/a.mp3", true, true, false, {"Play Next", "Add to Queue", "Edit Tags…", "-", playlists, "-", "Move into Secure Vault…"}},
        // Secure Mode writes no private names into the playlists.
        {"/M/a.mp3", true, true, true, {"Play Next", "Add to Queue", "Edit Tags…", "-", "Move into Secure Vault…"}},
        // Without the other subsystems their entries stay out.
        {"/M/v.mkv", false, false, false, {}},
        {"/M/a.mp3", false, false, false, {"Play Next", "Add to Queue", "Edit Tags…"}},
    };
    for (const Case& entry : cases) {
        // A new Recorder for each case keeps the callbacks of one case out of the next.
        Recorder recorder(entry.hooks, entry.vault, entry.secure);
        EXPECT_EQ(menuOutline(folder_rows::trackMenu(folder, file(entry.path), recorder.context)), entry.outline)
            << entry.path << " hooks " << entry.hooks << " vault " << entry.vault << " secure " << entry.secure;
    }
}

TEST(FolderMenus, FolderMenusOfferPlayFolderNextOnlyWithMusic)
{
    Recorder recorder(true, true);
    const FolderNode mixed = mixedFolder();
    EXPECT_EQ(menuOutline(folder_rows::folderMenu(mixed, recorder.context)),
              (QStringList{"Play Folder", "Play Folder Next", "Save Folder as Playlist", "-", "Prepare Videos for Instant Playback",
                           "Convert & Replace Originals in This Folder…", "-", "Move Folder into Secure Vault…"}));
    // Films comes first although the files of Sub were listed before it, so subfolders are not
    // kept in the order of the tracks. It holds a video and no music, which is why Play Folder
    // Next is missing below.
    const FolderNode films = mixed.subfolders.first();
    ASSERT_EQ(films.name, "Films");
    Recorder plain(false);
    EXPECT_EQ(menuOutline(folder_rows::folderMenu(films, plain.context)), QStringList{"Play Folder"});
    // Secure mode takes away saving as a playlist even though the playlist hooks are there.
    Recorder secure(true, false, true);
    EXPECT_FALSE(menuOutline(folder_rows::folderMenu(mixed, secure.context)).contains("Save Folder as Playlist"));
}

// Six actions leave four calls, because the text file and the empty folder must do nothing. The
// list is compared only at the end, so a stray call from either would show up as an extra entry.
TEST(FolderMenus, PlayingFromTheTreeKeepsToTheFolderAndItsKind)
{
    const FolderNode folder = mixedFolder();
    Recorder recorder;
    // A song plays its own folder's music only (no subfolders, no videos), from itself.
    folder_rows::activateTrack(folder, file("/M/a.mp3"), recorder.context);
    // A video plays with its own folder's videos.
    folder_rows::activateTrack(folder, file("/M/w.mp4"), recorder.context);
    folder_rows::activateTrack(folder, file("/M/notes.txt"), recorder.context);
    // Play Folder: the music of the whole subtree in tree order; videos alone go to the video.
    folder_rows::playFolder(folder, recorder.context);
    // Films has no music in its subtree, so Play Folder falls back to its one video. In the call
    // before, the folder's own a comes ahead of b and c from Sub, although the rows on screen list
    // subfolders first.
    folder_rows::playFolder(folder.subfolders.first(), recorder.context);
    folder_rows::playFolder(FolderNode{}, recorder.context);
    EXPECT_EQ(recorder.calls, (QStringList{"play a @0", "video w of 2", "play a,b,c @0", "video z of 1"}));
}

// Only music is handed over: the videos v, w and z get no call.
TEST(FolderMenus, PlayFolderNextHandsTheMusicOverLastToFirst)
{
    Recorder recorder;
    folder_rows::playFolderNext(mixedFolder(), recorder.context);
    // Each goes straight after the current track: the queue then reads a, b, c.
    EXPECT_EQ(recorder.calls, (QStringList{"next c", "next b", "next a"}));
}

TEST(FolderMenus, MenuItemsCallTheirHooksWithTheRightItems)
{
    Recorder recorder(true, true);
    const FolderNode folder = mixedFolder();
    // The title differs from the file name on purpose: "make Intro 1" below shows that the new
    // playlist takes its name from the file, not from "Opening".
    const QList<MenuEntry> trackMenu = folder_rows::trackMenu(folder, makeTrack("/Music/Live/Intro.flac", "Opening"), recorder.context);
    // This item sits inside the Add to Playlist submenu, so the search has to go below the top
    // level.
    findMenuItem(trackMenu, "Road & Rail")->action();
    findMenuItem(trackMenu, "New Playlist")->action();
    findMenuItem(trackMenu, "Move into Secure Vault…")->action();
    const QList<MenuEntry> folderMenu = folder_rows::folderMenu(folder, recorder.context);
    findMenuItem(folderMenu, "Save Folder as Playlist")->action();
    // The hook gets the folder's path once, not a call for each video in it.
    findMenuItem(folderMenu, "Prepare Videos for Instant Playback")->action();
    EXPECT_EQ(recorder.calls, (QStringList{"add p1 /Music/Live/Intro.flac", "make Intro 1", "vault /Music/Live/Intro.flac",
                                           // every playable track, videos too
                                           "make M 6", "prepare /M"}));
}

TEST(FolderMenus, OneTrackPlaylistIsNamedAfterTheFile)
{
    struct Case {
        const char* path;
        const char* title;
        const char* name;
    };
    // Only the last suffix is dropped, so "two.parts.mp3" keeps "two.parts". The path "/" has no
    // file name, and the track's title is used instead.
    const Case cases[] = {{"/Music/Live/Intro.flac", "x", "Intro"},
                          {"/Music/Live/two.parts.mp3", "x", "two.parts"},
                          {"/", "Fallback", "Fallback"}};
    for (const Case& entry : cases)
        EXPECT_EQ(folder_rows::playlistNameForTrack(makeTrack(entry.path, entry.title)), entry.name) << entry.path;
}

TEST(FoldersViewState, TogglesAndOpensRootsOnlyWhenNothingIsOpen)
{
    FoldersViewState state;
    // Toggling the same folder twice opens and closes it again, leaving the set empty.
    state.toggle("/a");
    state.toggle("/a");
    EXPECT_TRUE(state.expandedFolders().isEmpty());
    QList<FolderNode> roots(3);
    roots[0].id = "/r1";
    roots[1].id = "/r2";
    roots[2].id = "/r3";
    state.expandRootsIfEmpty(roots);
    EXPECT_EQ(state.expandedFolders(), (QSet<QString>{"/r1", "/r2", "/r3"}));
    state.toggle("/r1");
    state.toggle("/r2");
    state.toggle("/r3");
    // This path belongs to none of the roots, yet it keeps the set from being empty. The second
    // call therefore opens nothing, and roots the user has closed stay closed.
    state.toggle("/elsewhere");
    state.expandRootsIfEmpty(roots);
    EXPECT_EQ(state.expandedFolders(), QSet<QString>{"/elsewhere"});
}

TEST(FolderTreeModel, ListsOnlyTheRowsOfOpenFoldersSubfoldersFirst)
{
    FoldersViewState state;
    // The model works from this state object. The toggles below go to the state alone, and the
    // model's rows must follow without another setRoots.
    FolderTreeModel model(state);
    model.setRoots({mixedFolder()});
    ASSERT_EQ(model.rowCount(), 1);
    state.toggle("/M");
    QStringList rows;
    // Each row is written with one space per level of depth, so the comparison covers nesting as
    // well as order.
    for (int index = 0; index < model.rowCount(); ++index)
        rows << QStringLiteral("%1%2").arg(QString(model.row(index).depth, u' '), model.data(model.index(index), Qt::DisplayRole).toString());
    EXPECT_EQ(rows, (QStringList{"M", " Films", " Sub", " a.mp3", " notes.txt", " v.mkv", " w.mp4"}));
    state.toggle("/M/Sub");
    // The seven rows from before plus the two files in Sub. Counting from 0, the order is M,
    // Films, Sub, b.flac, c.ogg, which puts c.ogg at row 4, two levels down.
    EXPECT_EQ(model.rowCount(), 9);
    EXPECT_EQ(model.rowOf("/M/Sub/c.ogg"), 4);
    EXPECT_EQ(model.row(4).depth, 2);
    // Closing the root drops every row below it; the subfolder stays open for later.
    state.toggle("/M");
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_TRUE(state.isExpanded("/M/Sub"));
}

} // namespace
