#include "shell/ShellLinks.h"

#include "mediatools/ToolSetupModel.h"
#include "platform/UserDefaults.h"
#include "playback/PlaybackDefaultsKeys.h"
#include "shell/AppNotifications.h"
#include "shell/ToolSetupSource.h"

namespace varnel {

std::optional<VideoResumeCandidate> videoResumeCandidate(const UserDefaults& defaults, const QList<Track>& tracks)
{
    if (defaults.string(QString::fromLatin1(defaults_keys::kLastMediaKind)) != QLatin1String(video_defaults_keys::kLastMediaKindVideo))
        return std::nullopt;
    const QString key = QString::fromLatin1(video_defaults_keys::kLastVideoID);
    if (!defaults.contains(key))
        return std::nullopt;
    const QString videoID = defaults.string(key);
    for (const Track& track : tracks) {
        if (track.id == videoID)
            return VideoResumeCandidate{track, defaults.doubleValue(QString::fromLatin1(video_defaults_keys::kLastVideoPosition), 0)};
    }
    return std::nullopt;
}

std::optional<VideoResumeCandidate> VideoSessionLink::resumeCandidate(const QList<Track>& tracks) const
{
    return videoResumeCandidate(UserDefaults::shared(), tracks);
}

void VideoSessionLink::open(const Track&, std::optional<double>)
{
    AppNotifications::postOpenWorkspace(QStringLiteral("now-playing"), QStringLiteral("now-playing.main"));
}

ShellLinks& ShellLinks::shared()
{
    static ShellLinks* links = [] {
        auto* shared = new ShellLinks;
        shared->video = new VideoSessionLink;
        shared->server = new MediaServerLink;
        shared->prepare = new PrepareQueueLink;
        shared->secure = new SecureModeLink;
        shared->tools = new ToolSetupModelSource(ToolSetupModel::shared());
        return shared;
    }();
    return *links;
}

} // namespace varnel
