// Wiring of the process's music player and hub over the shared models.
#include "playback/PlayerModel.h"

#include "library/LibraryModel.h"
#include "platform/NowPlayingCentre.h"
#include "platform/UserDefaults.h"
#include "playback/AudioPlayerEngine.h"
#include "playback/BookmarksModel.h"
#include "playback/DecodeCacheDecoder.h"
#include "playback/HistoryModel.h"
#include "playback/NowPlayingHub.h"

namespace varnel {
namespace {

TransportSource* g_sharedRadio = nullptr;
TransportSource* g_sharedVideo = nullptr;
bool g_sharedHubBuilt = false;

} // namespace

PlayerModel& PlayerModel::shared()
{
    static PlayerModel* player = [] {
        static DecodeCacheDecoder decoder;
        Services services;
        services.engine = std::make_unique<AudioPlayerEngine>();
        services.defaults = &UserDefaults::shared();
        services.bookmarks = &BookmarksModel::shared();
        services.history = &HistoryModel::shared();
        services.nowPlaying = &NowPlayingCentre::shared();
        services.decoder = &decoder;
        services.hub = [] { return &NowPlayingHub::shared(); };
        services.libraryTracks = [] { return LibraryModel::shared().tracks(); };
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
