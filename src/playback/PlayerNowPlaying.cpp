// The desktop's remote commands act on the music player directly, whichever source the hub
// has active; the player publishes the now-playing information for its own track.
#include "playback/PlayerModel.h"

#include "platform/NowPlayingCentre.h"

namespace varnel {

void PlayerModel::registerRemoteCommands()
{
    NowPlayingCentre* centre = m_services.nowPlaying;
    // Queued: the command answers at once and acts on a later turn of the main loop.
    connect(centre, &NowPlayingCentre::playRequested, this, [this] {
        if (m_state != PlaybackState::Playing)
            togglePlayPause();
    }, Qt::QueuedConnection);
    connect(centre, &NowPlayingCentre::pauseRequested, this, [this] {
        if (m_state == PlaybackState::Playing)
            togglePlayPause();
    }, Qt::QueuedConnection);
    connect(centre, &NowPlayingCentre::togglePlayPauseRequested, this, &PlayerModel::togglePlayPause, Qt::QueuedConnection);
    connect(centre, &NowPlayingCentre::nextRequested, this, &PlayerModel::next, Qt::QueuedConnection);
    connect(centre, &NowPlayingCentre::previousRequested, this, &PlayerModel::previous, Qt::QueuedConnection);
    connect(centre, &NowPlayingCentre::changePositionRequested, this, &PlayerModel::seek, Qt::QueuedConnection);
    // Stop ends playback and keeps the queue: Play starts the current track again from its start.
    connect(centre, &NowPlayingCentre::stopRequested, this, [this] {
        stop();
        m_pendingResumePosition.reset();
        updateNowPlayingInfo();
    }, Qt::QueuedConnection);
    // Queue edits and repeat-mode changes move what a skip would do without a publish of
    // their own.
    connect(this, &PlayerModel::transportChanged, this, [this] {
        const auto& published = m_services.nowPlaying->info();
        if (published && (published->canGoNext != m_queue.canAdvance() || published->canGoPrevious != m_queue.canGoBack()))
            updateNowPlayingInfo();
    });
}

void PlayerModel::updateNowPlayingInfo()
{
    const Track* current = m_queue.current();
    if (!current) {
        m_services.nowPlaying->publish(std::nullopt, NowPlayingCentre::PlaybackState::Stopped);
        return;
    }
    NowPlayingCentre::Info info;
    info.trackID = current->id;
    info.title = current->title;
    info.artist = current->artist;
    info.album = current->album;
    info.durationSeconds = m_duration;
    info.elapsedSeconds = m_position;
    info.rate = m_state == PlaybackState::Playing ? m_effects.speed : 0.0;
    info.canGoNext = m_queue.canAdvance();
    info.canGoPrevious = m_queue.canGoBack();
    NowPlayingCentre::PlaybackState state = NowPlayingCentre::PlaybackState::Stopped;
    if (m_state == PlaybackState::Playing)
        state = NowPlayingCentre::PlaybackState::Playing;
    else if (m_state == PlaybackState::Paused)
        state = NowPlayingCentre::PlaybackState::Paused;
    m_services.nowPlaying->publish(info, state);
}

} // namespace varnel
