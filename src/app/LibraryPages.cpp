/*
 * Builds the Library pages on demand by filling each page's Services struct from the page context
 * and the shared models. libraryHooks() makes a new set of callbacks for each page, so the pages
 * call into playlists, video, the prepare queue and Secure Mode through plain functions. The three
 * browse pages share one builder and differ in their BrowseKind. The context must carry both a
 * library and shell links, because the builders dereference them unchecked.
 */
#include "app/LibraryPages.h"

#include "app/SecureLibraryHooks.h"
#include "collections/PlaylistsModel.h"
#include "library/LibraryModel.h"
#include "library/SecureModeState.h"
#include "pages/BrowsePage.h"
#include "pages/FoldersPage.h"
#include "pages/SongsPage.h"
#include "playback/PlayerModel.h"
#include "secure/SecureMode.h"
#include "secure/SecureVault.h"
#include "shell/ShellLinks.h"
#include "shell/WorkspacePages.h"
#include "video/PrepareQueue.h"

namespace varnel {
namespace {

// What the pages use of other subsystems: the playlists, the video session, the prepare queue,
// and Secure Mode with its vault.
LibraryPageHooks libraryHooks(const VideoOpener& openVideos, LibraryModel& library)
{
    LibraryPageHooks hooks;
    // The list is read on each call, so playlists made after the page was built are offered too.
    // The id travels as text without braces, a form QUuid::fromString() below reads back.
    hooks.playlists = [] {
        QList<PlaylistChoice> choices;
        for (const Playlist& playlist : PlaylistsModel::shared().collection().playlists)
            choices.append({playlist.id.toString(QUuid::WithoutBraces), playlist.name});
        return choices;
    };
    // The tracks go straight into the collection in memory, so save() has to follow or the
    // addition would not be written by this hook. now() supplies the time passed along with the
    // change.
    hooks.addToPlaylist = [](const QString& playlistID, const QStringList& trackIDs) {
        PlaylistsModel& playlists = PlaylistsModel::shared();
        playlists.collection().addTracks(trackIDs, QUuid::fromString(playlistID), playlists.now());
        playlists.save();
    };
    hooks.makeFromFolder = [](const QString& name, const QList<Track>& tracks) {
        PlaylistsModel::shared().makeFromFolder(name, tracks);
    };
    hooks.createPlaylist = [](const QString& name, const QStringList& trackIDs) {
        PlaylistsModel::shared().create(name, trackIDs);
    };
    hooks.playVideo = openVideos;
    // Looked up once, while the page is being built. Without a queue both functions stay empty,
    // and calling an empty std::function throws, so a page must test them first. With one, the raw
    // pointer is kept, so the queue must outlive the hooks.
    if (PrepareQueue* prepare = PrepareQueue::shared()) {
        hooks.prepare = [prepare](const QString& path) { prepare->enqueue({path}, false); };
        hooks.convertAndReplace = [prepare](const QString& path) { prepare->confirmReplace({path}); };
    }
    // Adds the Secure Mode and vault callbacks to the same struct. They hold references to the
    // vault and the library, which must therefore outlive the page that receives the hooks.
    addSecureModeHooks(hooks, SecureVault::shared(), library);
    return hooks;
}

// The kind is fixed at registration, while the library, the links and the drill-down come from the
// context of the page being built.
QWidget* buildBrowsePage(BrowseKind kind, const WorkspacePageContext& context, const VideoOpener& openVideos)
{
    BrowsePage::Services services;
    services.library = context.library;
    services.secure = context.links->secure;
    services.drillDown = context.drillDown;
    services.hooks = libraryHooks(openVideos, *context.library);
    return new BrowsePage(kind, std::move(services));
}

} // namespace

void registerLibraryPages(WorkspacePages& pages, VideoOpener openVideos, DocumentOpener openDocument)
{
    // Both functions are captured by copy because the builder runs after registerLibraryPages()
    // has returned, when its parameters are gone.
    pages.registerPage(QStringLiteral("library.folders"), [openVideos, openDocument](const WorkspacePageContext& context) -> QWidget* {
        FoldersPage::Services services;
        services.library = context.library;
        services.player = &PlayerModel::shared();
        services.secure = context.links->secure;
        services.hooks = libraryHooks(openVideos, *context.library);
        // Asks Secure Mode at each call instead of copying the roots into the page, so a change of
        // roots shows up without rebuilding it.
        services.secureRoots = [] { return SecureMode::shared().roots(); };
        services.openDocument = openDocument;
        return new FoldersPage(std::move(services));
    });
    pages.registerPage(QStringLiteral("library.songs"), [openVideos](const WorkspacePageContext& context) -> QWidget* {
        SongsPage::Services services;
        services.library = context.library;
        // The songs page gets a set of actions made from the player, where the folders page above
        // gets a pointer to the player itself.
        services.music = MusicActions::of(PlayerModel::shared());
        services.secure = context.links->secure;
        services.hooks = libraryHooks(openVideos, *context.library);
        return new SongsPage(std::move(services));
    });
    pages.registerPage(QStringLiteral("library.albums"),
                       [openVideos](const WorkspacePageContext& context) { return buildBrowsePage(BrowseKind::albums, context, openVideos); });
    pages.registerPage(QStringLiteral("library.artists"),
                       [openVideos](const WorkspacePageContext& context) { return buildBrowsePage(BrowseKind::artists, context, openVideos); });
    pages.registerPage(QStringLiteral("library.genres"),
                       [openVideos](const WorkspacePageContext& context) { return buildBrowsePage(BrowseKind::genres, context, openVideos); });
}

void clearFilterWhenSecureModeCloses(LibraryModel& library)
{
    // The library is the connection's context object, so Qt ends the connection when the library
    // is destroyed and the captured reference is not used after that. Each call of this function
    // adds another connection, so one call per library is enough.
    QObject::connect(&SecureModeState::shared(), &SecureModeState::willClose, &library,
                     [&library] { library.setFilterQuery(QString()); });
}

} // namespace varnel
