#include "app/WorkspacePageBuilders.h"

#include "app/NowPlayingPages.h"
#include "pages/HistoryPage.h"
#include "playback/HistoryModel.h"
#include "shell/ShellLinks.h"
#include "shell/WorkspacePages.h"

namespace varnel {

void registerWorkspacePageBuilders(WorkspacePages& pages, NowPlayingVideoSource& video)
{
    pages.registerPage(QStringLiteral("now-playing.history"), [](const WorkspacePageContext& context) -> QWidget* {
        VideoSessionLink* video = context.links->video;
        RecentlyPlayedList::Actions actions;
        actions.openVideo = [video](const Track& track, std::optional<double> start) { video->open(track, start); };
        return new HistoryPage(*context.library, HistoryModel::shared(), *context.links->secure, std::move(actions));
    });
    registerNowPlayingPages(pages, video);
}

} // namespace varnel
