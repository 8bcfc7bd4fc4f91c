/*
 * Keeps the last published information and the time since it came, and works out the present
 * position from both. publish() stores the new state, then passes the old one to the published()
 * hook.
 */
#include "platform/NowPlayingCentre.h"

#include "platform/MprisService.h"

#include <algorithm>
#include <memory>

namespace varnel {

NowPlayingCentre::NowPlayingCentre(QObject* parent)
    : QObject(parent)
{
    m_sincePublished.start();
}

NowPlayingCentre& NowPlayingCentre::shared()
{
    // Made once and not deleted, so the reference stays valid until the process ends.
    static NowPlayingCentre* centre = [] {
        std::unique_ptr<MprisService> mpris = MprisService::createOnSessionBus();
        if (mpris)
            return static_cast<NowPlayingCentre*>(mpris.release());
        return new NowPlayingCentre();
    }();
    return *centre;
}

void NowPlayingCentre::publish(const std::optional<Info>& info, PlaybackState state)
{
    // Must come before the members and the timer change, as it extrapolates from the old ones.
    const double expectedElapsed = currentElapsedSeconds();
    const std::optional<Info> previous = m_info;
    const PlaybackState previousState = m_state;
    m_info = info;
    m_state = state;
    m_sincePublished.restart();
    published(previous, previousState, expectedElapsed);
}

double NowPlayingCentre::currentElapsedSeconds() const
{
    if (!m_info)
        return 0;
    double elapsed = m_info->elapsedSeconds;
    // Published at 10 s with rate 1.5, 4000 ms later gives 16 s.
    if (m_state == PlaybackState::Playing && m_info->rate > 0)
        elapsed += m_info->rate * static_cast<double>(m_sincePublished.elapsed()) / 1000.0;
    if (m_info->durationSeconds > 0)
        elapsed = std::min(elapsed, m_info->durationSeconds);
    return elapsed;
}

void NowPlayingCentre::published(const std::optional<Info>&, PlaybackState, double) {}

} // namespace varnel
