#include "app/SharedServices.h"

#include "library/LibraryModel.h"
#include "mediatools/StalePartSweep.h"
#include "mediatools/TagReader.h"
#include "mediatools/ToolProvisioning.h"
#include "platform/NowPlayingCentre.h"
#include "platform/UserDefaults.h"
#include "playback/AudioPlayerEngine.h"
#include "playback/BookmarksModel.h"
#include "playback/HistoryModel.h"
#include "playback/NowPlayingHub.h"
#include "playback/PlayerModel.h"
#include "shell/LegalAcceptanceModel.h"

namespace varnel {

SharedServices::SharedServices()
{
    ToolProvisioning::setTermsAccepted([] { return LegalAcceptanceModel::shared().hasAcceptedCurrent(); });
    LibraryModel& library = LibraryModel::shared();
    library.setTagProbe([](const QString& path) { return TagReader::readBlocking(path); });
    // Every stale part file is a leftover of an earlier run; swept off the main thread, since a
    // watched folder's disk may not answer, and the start doesn't wait for it.
    sweepStalePartFilesInBackground(library.watchedFolders());

    PlayerModel::Services services;
    services.engine = std::make_unique<AudioPlayerEngine>();
    services.defaults = &UserDefaults::shared();
    services.bookmarks = &BookmarksModel::shared();
    services.history = &HistoryModel::shared();
    services.nowPlaying = &NowPlayingCentre::shared();
    services.decoder = &m_decoder;
    // The hub is built over the player, so the player asks for it when a track starts.
    services.hub = [this] { return m_hub.get(); };
    services.libraryTracks = [&library] { return library.tracks(); };
    services.recordPlay = [&library](const Track& track) { library.recordPlay(track); };
    m_player = std::make_unique<PlayerModel>(std::move(services));
    m_hub = std::make_unique<NowPlayingHub>(m_player.get(), &m_idleRadio, &m_idleVideo);

    PlayerModel::setShared(m_player.get());
    NowPlayingHub::setShared(m_hub.get());
}

SharedServices::~SharedServices()
{
    NowPlayingHub::setShared(nullptr);
    PlayerModel::setShared(nullptr);
    ToolProvisioning::setTermsAccepted({});
}

} // namespace varnel
