// The sleep timer: after the chosen minutes the music fades out over 20 steps and pauses.
// Only the mixer's output volume moves during the fade; the volume setting never changes.
// While the radio is the hub's active source and plays, the radio's output level fades and the
// radio pauses instead.
#include "playback/PlayerModel.h"

#include "playback/AudioPlayerEngine.h"
#include "playback/NowPlayingHub.h"

#include <algorithm>

namespace varnel {
namespace {
constexpr int kSleepFadeSteps = 20;
} // namespace

void PlayerModel::startSleepTimer(int minutes)
{
    cancelSleepTimer();
    const qint64 lengthMs = static_cast<qint64>(std::max(minutes, 0)) * m_services.timing.sleepMinuteMs;
    m_sleepTimerEnd = m_services.now().addMSecs(lengthMs);
    m_sleepTimer.start(static_cast<int>(std::min<qint64>(lengthMs, std::numeric_limits<int>::max())));
    emit transportChanged();
}

void PlayerModel::cancelSleepTimer()
{
    m_sleepTimer.stop();
    m_sleepFadeTimer.stop();
    m_sleepFadeTimer.disconnect(this);
    m_sleepTimerEnd.reset();
    m_engine->setVolume(static_cast<float>(m_volume)); // undoes a fade in progress
    if (m_services.setRadioOutputLevel)
        m_services.setRadioOutputLevel(1.0);
    emit transportChanged();
}

bool PlayerModel::sleepTimerActsOnRadio() const
{
    const NowPlayingHub* hub = m_services.hub ? m_services.hub() : nullptr;
    return hub && hub->core().source() == NowPlayingHubCore::Source::Radio && m_services.setRadioOutputLevel
        && m_services.radioIsPlaying && m_services.radioIsPlaying();
}

void PlayerModel::radioSleepFadeStep()
{
    m_sleepFadeStep += 1;
    m_services.setRadioOutputLevel(std::max(0.0, 1.0 - static_cast<double>(m_sleepFadeStep) / kSleepFadeSteps));
    if (m_sleepFadeStep < kSleepFadeSteps)
        return;
    m_sleepFadeTimer.stop();
    m_sleepFadeTimer.disconnect(this);
    NowPlayingHub* hub = m_services.hub ? m_services.hub() : nullptr;
    if (hub && hub->core().radio() && m_services.radioIsPlaying && m_services.radioIsPlaying())
        hub->core().radio()->togglePlayPause();
    m_services.setRadioOutputLevel(1.0);
    m_sleepTimerEnd.reset();
    emit transportChanged();
}

void PlayerModel::sleepTimerFired()
{
    if (sleepTimerActsOnRadio()) {
        m_sleepFadeStep = 0;
        m_sleepFadeTimer.disconnect(this);
        connect(&m_sleepFadeTimer, &QTimer::timeout, this, &PlayerModel::radioSleepFadeStep);
        m_sleepFadeTimer.start();
        return;
    }
    if (m_state != PlaybackState::Playing) {
        m_sleepTimerEnd.reset();
        emit transportChanged();
        return;
    }
    const float startVolume = static_cast<float>(m_volume);
    m_sleepFadeStep = 0;
    m_sleepFadeTimer.disconnect(this);
    connect(&m_sleepFadeTimer, &QTimer::timeout, this, [this, startVolume] { sleepFadeStep(startVolume); });
    m_sleepFadeTimer.start();
}

void PlayerModel::sleepFadeStep(float startVolume)
{
    m_sleepFadeStep += 1;
    const double level = std::max(0.0, 1.0 - static_cast<double>(m_sleepFadeStep) / kSleepFadeSteps);
    m_engine->setVolume(static_cast<float>(level) * startVolume);
    if (m_sleepFadeStep < kSleepFadeSteps)
        return;
    m_sleepFadeTimer.stop();
    m_sleepFadeTimer.disconnect(this);
    if (m_state == PlaybackState::Playing)
        togglePlayPause();
    // Back to the volume setting as it is now (it may have changed during the fade).
    m_engine->setVolume(static_cast<float>(m_volume));
    m_sleepTimerEnd.reset();
    emit transportChanged();
}

} // namespace varnel
