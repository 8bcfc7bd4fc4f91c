#include "shell/ShellLinks.h"

#include "mediatools/ToolSetupModel.h"
#include "platform/UserDefaults.h"
#include "playback/PlaybackDefaultsKeys.h"
#include "secure/SecureMode.h"
#include "shell/AppNotifications.h"
#include "shell/ToolSetupSource.h"

#include <QHash>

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

SecureModeLink::SecureModeLink(QObject* parent)
    : QObject(parent)
{
    connect(&SecureMode::shared(), &SecureMode::isActiveChanged, this, &SecureModeLink::changed);
    connect(&SecureMode::shared(), &SecureMode::historyChanged, this, &SecureModeLink::changed);
}

bool SecureModeLink::isActive() const
{
    return SecureMode::shared().isActive();
}

void SecureModeLink::enter()
{
    setLastError(QString::fromLatin1(kAuthenticationUnavailable));
}

void SecureModeLink::exit()
{
    SecureMode& mode = SecureMode::shared();
    if (!mode.isActive())
        return;
    mode.saveProfile();
    mode.setActive(false);
}

std::vector<HistoryItem> SecureModeLink::historyItems(const QList<Track>& libraryTracks) const
{
    QHash<QString, const Track*> byID;
    const QList<Track> privateTracks = tracks();
    for (const QList<Track>* list : {&libraryTracks, &privateTracks}) {
        for (const Track& track : *list) {
            if (!byID.contains(track.id))
                byID.insert(track.id, &track);
        }
    }
    std::vector<HistoryItem> items;
    for (const PlayHistoryEntry& entry : SecureMode::shared().history().entries) {
        if (const Track* track = byID.value(entry.trackID, nullptr))
            items.push_back(HistoryItem{entry, *track});
    }
    return items;
}

void SecureModeLink::setLastError(const std::optional<QString>& error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit changed();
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
