#include "app/LibraryPages.h"

#include "library/LibraryModel.h"
#include "library/SecureModeState.h"
#include "pages/BrowsePage.h"
#include "pages/FoldersPage.h"
#include "pages/SongsPage.h"
#include "playback/PlayerModel.h"
#include "secure/SecureMode.h"
#include "shell/ShellLinks.h"
#include "shell/WorkspacePages.h"
#include "video/PrepareQueue.h"

namespace varnel {
namespace {

// What the pages use of other subsystems, as far as they are built: the video session's
// open (its queue is the session's own folder queue until open takes one) and the prepare queue.
LibraryPageHooks libraryHooks(const WorkspacePageContext& context)
{
    LibraryPageHooks hooks;
    if (VideoSessionLink* video = context.links->video)
        hooks.playVideo = [video](const Track& track, const QList<Track>&) { video->open(track, std::nullopt); };
    if (PrepareQueue* prepare = PrepareQueue::shared()) {
        hooks.prepare = [prepare](const QString& path) { prepare->enqueue({path}, false); };
        hooks.convertAndReplace = [prepare](const QString& path) { prepare->confirmReplace({path}); };
    }
    return hooks;
}

QWidget* buildBrowsePage(BrowseKind kind, const WorkspacePageContext& context)
{
    BrowsePage::Services services;
    services.library = context.library;
    services.secure = context.links->secure;
    services.drillDown = context.drillDown;
    services.hooks = libraryHooks(context);
    return new BrowsePage(kind, std::move(services));
}

} // namespace

void registerLibraryPages(WorkspacePages& pages)
{
    pages.registerPage(QStringLiteral("library.folders"), [](const WorkspacePageContext& context) -> QWidget* {
        FoldersPage::Services services;
        services.library = context.library;
        services.player = &PlayerModel::shared();
        services.secure = context.links->secure;
        services.hooks = libraryHooks(context);
        services.secureRoots = [] { return SecureMode::shared().roots(); };
        return new FoldersPage(std::move(services));
    });
    pages.registerPage(QStringLiteral("library.songs"), [](const WorkspacePageContext& context) -> QWidget* {
        SongsPage::Services services;
        services.library = context.library;
        services.music = MusicActions::of(PlayerModel::shared());
        services.secure = context.links->secure;
        services.hooks = libraryHooks(context);
        return new SongsPage(std::move(services));
    });
    pages.registerPage(QStringLiteral("library.albums"),
                       [](const WorkspacePageContext& context) { return buildBrowsePage(BrowseKind::albums, context); });
    pages.registerPage(QStringLiteral("library.artists"),
                       [](const WorkspacePageContext& context) { return buildBrowsePage(BrowseKind::artists, context); });
    pages.registerPage(QStringLiteral("library.genres"),
                       [](const WorkspacePageContext& context) { return buildBrowsePage(BrowseKind::genres, context); });
}

void clearFilterWhenSecureModeCloses(LibraryModel& library)
{
    QObject::connect(&SecureModeState::shared(), &SecureModeState::willClose, &library,
                     [&library] { library.setFilterQuery(QString()); });
}

} // namespace varnel
