// The process's music player and hub: the application builds them (src/app) and installs
// them here, so every view reaches the same instances.
#include "playback/NowPlayingHub.h"
#include "playback/PlayerModel.h"

#include <QtGlobal>

namespace varnel {
namespace {

// Plain pointers that own nothing: setShared() replaces them without deleting, so the installer
// keeps the object alive while it is set.
PlayerModel* g_sharedPlayer = nullptr;
NowPlayingHub* g_sharedHub = nullptr;

} // namespace

PlayerModel& PlayerModel::shared()
{
    // qFatal() ends the process, so the dereference below never meets a null pointer.
    if (!g_sharedPlayer)
        qFatal("PlayerModel::shared() was asked for before the application built the player");
    return *g_sharedPlayer;
}

void PlayerModel::setShared(PlayerModel* player)
{
    g_sharedPlayer = player;
}

void PlayerModel::setRadio(std::function<bool()> isPlaying, std::function<void()> stop,
                           std::function<void(double level)> setOutputLevel)
{
    // All three are replaced together: leaving out setOutputLevel clears one set earlier.
    m_services.radioIsPlaying = std::move(isPlaying);
    m_services.stopRadio = std::move(stop);
    m_services.setRadioOutputLevel = std::move(setOutputLevel);
}

void PlayerModel::setVideoEqualizerMirror(std::function<void(const std::vector<double>& gainsDb, bool enabled)> mirror)
{
    m_services.mirrorVideoEqualizer = std::move(mirror);
    // Hands over effects already in place when the mirror arrives; setEffects() sends later
    // changes. An empty function removes the mirror and is not called.
    if (m_services.mirrorVideoEqualizer)
        m_services.mirrorVideoEqualizer(m_effects.eqGains, m_effects.eqEnabled);
}

NowPlayingHub& NowPlayingHub::shared()
{
    if (!g_sharedHub)
        qFatal("NowPlayingHub::shared() was asked for before the application built the hub");
    return *g_sharedHub;
}

void NowPlayingHub::setShared(NowPlayingHub* hub)
{
    g_sharedHub = hub;
}

} // namespace varnel
