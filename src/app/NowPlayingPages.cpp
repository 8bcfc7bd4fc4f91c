/*
 * Supplies the Now Playing and Effects pages with the shared player and the other models they work
 * on. The Now Playing builder gathers pointers to long-lived objects in one Models struct and
 * moves it into the page, so those objects must outlive it. Its library and shell links come from
 * the page context, and the links must be set.
 */
#include "app/NowPlayingPages.h"

#include "app/PlaylistQueueSaver.h"
#include "app/WorkspacePageBuilders.h"
#include "pages/ArtworkCache.h"
#include "pages/EffectsPage.h"
#include "pages/NowPlayingPage.h"
#include "pages/NowPlayingVideoSource.h"
#include "playback/BookmarksModel.h"
#include "playback/HistoryModel.h"
#include "playback/NowPlayingHub.h"
#include "playback/PlayerModel.h"
#include "secure/SecureMode.h"
#include "shell/AppNotifications.h"
#include "shell/ShellLinks.h"
#include "shell/WorkspacePages.h"

namespace varnel {

void registerNowPlayingPages(WorkspacePages& pages, NowPlayingVideoSource& video)
{
    pages.registerPage(QStringLiteral("now-playing.main"), [&video](const WorkspacePageContext& context) -> QWidget* {
        NowPlayingPage::Models models;
        models.player = &PlayerModel::shared();
        models.bookmarks = &BookmarksModel::shared();
        models.library = context.library;
        models.history = &HistoryModel::shared();
        models.hub = &NowPlayingHub::shared();
        models.secure = &SecureMode::shared();
        models.secureLink = context.links->secure;
        models.artwork = &ArtworkCache::shared();
        models.video = &video;
        // Made when the first page is built and kept until the program exits. Every Now Playing
        // page gets a pointer to this same object, which would dangle if it were an ordinary
        // local.
        static PlaylistQueueSaver queueSaver(PlaylistsModel::shared());
        models.playlists = &queueSaver;
        models.recentActions = recentlyPlayedActions(context.links->video);
        // Posts a request to open the history page in the workspace, so this page needs no pointer
        // to the shell.
        models.openHistory = [] { AppNotifications::postOpenWorkspace(QStringLiteral("now-playing"), QStringLiteral("now-playing.history")); };
        return new NowPlayingPage(std::move(models));
    });
    pages.registerPage(QStringLiteral("effects.main"),
                       [](const WorkspacePageContext&) -> QWidget* { return new EffectsPage(PlayerModel::shared()); });
}

} // namespace varnel
