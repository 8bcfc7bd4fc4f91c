// The queue and transport commands of the music player, and its side of TransportSource.
#include "playback/PlayerModel.h"

#include "platform/audio/AudioFormat.h"
#include "playback/AudioPlayerEngine.h"

#include <cmath>

namespace varnel {
namespace {
constexpr double kRestartThresholdSeconds = 3;
// An upper limit for manual skips: a crossfade setting of 8 fades for 2 seconds, a setting of 1
// for 1.
constexpr double kSkipCrossfadeLimitSeconds = 2;
} // namespace

std::optional<QString> PlayerModel::title() const
{
    const Track* current = m_queue.current();
    return current ? std::optional<QString>(current->title) : std::nullopt;
}

std::optional<QString> PlayerModel::subtitle() const
{
    const Track* current = m_queue.current();
    return current ? std::optional<QString>(current->artist) : std::nullopt;
}

void PlayerModel::playNext(const Track& track)
{
    // With item 2 current the track goes in at 3, and with no index at 0. The clamp keeps the
    // insert position within the list even if the index is not.
    const qint64 at = m_queue.currentIndex ? *m_queue.currentIndex + 1 : 0;
    m_queue.items.insert(m_queue.items.begin() + std::clamp<qint64>(at, 0, m_queue.count()), track);
    ++m_queueRevision;
    emit transportChanged();
    if (m_state == PlaybackState::Stopped)
        startCurrent(std::nullopt);
}

void PlayerModel::addToQueue(const Track& track)
{
    m_queue.items.push_back(track);
    ++m_queueRevision;
    emit transportChanged();
    if (m_state == PlaybackState::Stopped && !m_queue.current()) {
        // Without an index advance() selects item 0, which is the added track only if the queue
        // was empty before.
        m_queue.advance();
        startCurrent(std::nullopt);
    }
}

void PlayerModel::playQueueItem(qint64 index)
{
    // Called while the index still names the item being left; next() and previous() keep the same
    // order.
    rememberResumePosition();
    if (index < 0 || index >= m_queue.count())
        return;
    m_queue.currentIndex = index;
    emit transportChanged();
    startCurrent(std::nullopt);
}

void PlayerModel::removeFromQueue(qint64 index)
{
    if (index < 0 || index >= m_queue.count())
        return;
    // Taken before remove() shifts the index. Removing item 1 while item 2 is current leaves the
    // index at 1, which afterwards would look as if the current item had been removed.
    const std::optional<qint64> currentBefore = m_queue.currentIndex;
    m_queue.remove(index);
    ++m_queueRevision;
    emit transportChanged();
    if (m_queue.isEmpty()) {
        clearQueue();
        return;
    }
    if (currentBefore && *currentBefore == index) {
        if (m_state == PlaybackState::Playing) {
            startCurrent(std::nullopt);
        } else {
            // Unloads the removed item's file, so the next play starts the new current item
            // instead of resuming the old file. The pending position belonged to the removed item
            // and goes too.
            stop();
            m_pendingResumePosition.reset();
            updateNowPlayingInfo();
        }
    }
    persistState();
}

void PlayerModel::togglePlayPause()
{
    switch (m_state) {
    case PlaybackState::Playing:
        m_engine->pause();
        // Read when the opened file arrives: the track is then loaded but held paused at its
        // start.
        if (m_isPreparing)
            m_pausedWhilePreparing = true;
        m_state = PlaybackState::Paused;
        stopTicker();
        emit transportChanged();
        rememberResumePosition();
        updateNowPlayingInfo();
        return;
    case PlaybackState::Paused: {
        if (m_isPreparing)
            m_pausedWhilePreparing = false;
        audio::AudioError error;
        // The state changes only after the output has started, so a failure stays paused with a
        // problem shown.
        if (!m_engine->start(&error)) {
            outputStartFailed(error.message);
            return;
        }
        m_engine->play();
        m_state = PlaybackState::Playing;
        m_problem.reset(); // an output that failed to start earlier plays again
        startTicker();
        emit transportChanged();
        updateNowPlayingInfo();
        return;
    }
    case PlaybackState::Stopped:
        if (m_queue.current()) {
            // A restored position is used once. Passed on explicitly, it takes the place of the
            // bookmark rule in startOpened().
            const std::optional<double> start = m_pendingResumePosition;
            m_pendingResumePosition.reset();
            startCurrent(start);
            return;
        }
        if (m_queue.advance()) {
            emit transportChanged();
            startCurrent(std::nullopt);
        }
        return;
    }
}

void PlayerModel::next()
{
    rememberResumePosition();
    // Repeat One does not hold a manual skip back; at the end of the queue without repeat All,
    // what plays simply goes on.
    if (m_queue.advance()) {
        emit transportChanged();
        switchToCurrent();
    }
}

void PlayerModel::previous()
{
    // At 3.5 seconds the track restarts; at exactly 3 the queue goes back.
    if (m_position > kRestartThresholdSeconds) {
        seek(0);
        return;
    }
    rememberResumePosition();
    if (!m_queue.goBack()) {
        seek(0);
        return;
    }
    emit transportChanged();
    switchToCurrent();
}

void PlayerModel::seek(double seconds)
{
    m_engine->seek(seconds);
    // With a duration of 200, seeking to 250 shows 200; an unknown duration or a non-finite target
    // shows 0.
    if (std::isfinite(seconds) && std::isfinite(m_duration) && m_duration > 0)
        m_position = std::clamp(seconds, 0.0, m_duration);
    else
        m_position = 0;
    // A restored track that has not started yet starts where it was moved to.
    if (m_state == PlaybackState::Stopped && m_pendingResumePosition)
        m_pendingResumePosition = m_position;
    emit transportChanged();
    updateNowPlayingInfo();
}

void PlayerModel::switchToCurrent()
{
    const std::optional<Track> track = m_queue.currentItem();
    if (!track)
        return;
    // A fade needs something playing to fade from; otherwise the item starts directly.
    if (m_state != PlaybackState::Playing || !(m_crossfadeSeconds > 0)) {
        startCurrent(std::nullopt);
        return;
    }
    const std::optional<QString> file = playableFile(*track);
    // No playable copy is known yet, so startCurrent() has one decoded first.
    if (!file) {
        startCurrent(std::nullopt);
        return;
    }
    m_isFading = false;
    crossfadeInto(*file, *track, std::min(m_crossfadeSeconds, kSkipCrossfadeLimitSeconds));
}

} // namespace varnel
