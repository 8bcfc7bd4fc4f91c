// Wiring of the process's music player and hub over the shared models.
#include "playback/PlayerModel.h"

#include "library/LibraryModel.h"
#include "platform/NowPlayingCentre.h"
#include "platform/UserDefaults.h"
#include "playback/AudioPlayerEngine.h"
#include "playback/BookmarksModel.h"
#include "playback/HistoryModel.h"
#include "playback/NowPlayingHub.h"

#include <QCoreApplication>

namespace varnel {
namespace {

// Stands in for the decode cache until it is part of the build: nothing is cached and no
// decode can run, so files of the ffmpeg tier report that they need the ffmpeg engine.
class NoDecoder final : public TrackDecoder {
public:
    std::optional<QString> cachedCopy(const QString&) override { return std::nullopt; }
    void decode(const QString&, std::function<void(const DecodeOutcome&)> done) override
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = std::move(done)] { done(DecodeOutcome{std::nullopt, false, QStringLiteral("ffmpeg is not available.")}); },
            Qt::QueuedConnection);
    }
    bool isToolUsable() override { return false; }
};

TransportSource* g_sharedRadio = nullptr;
TransportSource* g_sharedVideo = nullptr;
bool g_sharedHubBuilt = false;

} // namespace

PlayerModel& PlayerModel::shared()
{
    static PlayerModel* player = [] {
        static NoDecoder decoder;
        Services services;
        services.engine = std::make_unique<AudioPlayerEngine>();
        services.defaults = &UserDefaults::shared();
        services.bookmarks = &BookmarksModel::shared();
        services.history = &HistoryModel::shared();
        services.nowPlaying = &NowPlayingCentre::shared();
        services.decoder = &decoder;
        services.hub = [] { return &NowPlayingHub::shared(); };
        services.libraryTracks = [] {
            const QList<Track>& tracks = LibraryModel::shared().tracks();
            return std::vector<Track>(tracks.begin(), tracks.end());
        };
        services.recordPlay = [](const Track& track) { LibraryModel::shared().recordPlay(track); };
        return new PlayerModel(std::move(services));
    }();
    return *player;
}

NowPlayingHub& NowPlayingHub::shared()
{
    static NowPlayingHub* hub = [] {
        g_sharedHubBuilt = true;
        if (!g_sharedRadio)
            g_sharedRadio = new IdleTransportSource();
        if (!g_sharedVideo)
            g_sharedVideo = new IdleTransportSource();
        return new NowPlayingHub(&PlayerModel::shared(), g_sharedRadio, g_sharedVideo);
    }();
    return *hub;
}

void NowPlayingHub::setSharedSources(TransportSource* radio, TransportSource* video)
{
    if (g_sharedHubBuilt)
        return;
    g_sharedRadio = radio;
    g_sharedVideo = video;
}

} // namespace varnel
