#include "shell/ShellLinks.h"

#include "mediatools/ToolSetupModel.h"
#include "server/MediaServer.h"
#include "shell/AppNotifications.h"
#include "shell/ToolSetupSource.h"

namespace varnel {

void VideoSessionLink::open(const Track&, std::optional<double>)
{
    AppNotifications::postOpenWorkspace(QStringLiteral("now-playing"), QStringLiteral("now-playing.main"));
}

ShellLinks& ShellLinks::shared()
{
    // The initialiser runs once, on the first call, and the set is never deleted, so references to
    // it hold until exit.
    static ShellLinks* links = [] {
        auto* shared = new ShellLinks;
        shared->video = new VideoSessionLink;
        shared->server = &MediaServer::shared();
        shared->prepare = new PrepareQueueLink;
        shared->secure = new SecureModeLink;
        shared->tools = new ToolSetupModelSource(ToolSetupModel::shared());
        return shared;
    }();
    return *links;
}

} // namespace varnel
