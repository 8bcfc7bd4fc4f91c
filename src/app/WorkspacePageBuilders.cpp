/*
 * Fills the page registry with lambdas that build a new widget each time they run, taking the
 * library and the shell's links from the context they are handed.
 */
#include "app/WorkspacePageBuilders.h"

#include "app/NowPlayingPages.h"
#include "convert/ConvertModel.h"
#include "convert/ConvertPage.h"
#include "editor/EditorPage.h"
#include "pages/HistoryPage.h"
#include "playback/HistoryModel.h"
#include "shell/ShellLinks.h"
#include "shell/WorkspacePages.h"

namespace varnel {

void registerWorkspacePageBuilders(WorkspacePages& pages, NowPlayingVideoSource& video)
{
    pages.registerPage(QStringLiteral("now-playing.history"), [](const WorkspacePageContext& context) -> QWidget* {
        return new HistoryPage(*context.library, HistoryModel::shared(), *context.links->secure,
                               recentlyPlayedActions(context.links->video));
    });
    registerNowPlayingPages(pages, video);
    pages.registerPage(QStringLiteral("convert.main"), [](const WorkspacePageContext&) -> QWidget* {
        return new ConvertPage(ConvertModel::shared(), [](ConvertModel& convert) { return new EditorPage(convert); });
    });
}

RecentlyPlayedList::Actions recentlyPlayedActions(VideoSessionLink* video)
{
    RecentlyPlayedList::Actions actions;
    // The pointer is captured as it is and used only when a row opens a video, so the link must be
    // non-null and still alive then. The other actions keep their defaults.
    actions.openVideo = [video](const Track& track, std::optional<double> start) { video->open(track, start); };
    return actions;
}

} // namespace varnel
