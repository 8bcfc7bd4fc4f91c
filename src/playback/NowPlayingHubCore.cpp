/*
 * Picks the source that the transport controls talk to and forwards to it. Everything goes through
 * active(), which dereferences the stored pointer, so the selected source must not be null.
 */
#include "playback/NowPlayingHubCore.h"

#include <algorithm>
#include <cmath>

namespace varnel {

NowPlayingHubCore::NowPlayingHubCore(TransportSource* local, TransportSource* radio, TransportSource* video)
    : m_local(local)
    , m_radio(radio)
    , m_video(video)
{
}

void NowPlayingHubCore::claimLocal()
{
    if (m_source != Source::Local)
        m_source = Source::Local;
}

TransportSource& NowPlayingHubCore::active() const
{
    switch (m_source) {
    case Source::Radio:
        return *m_radio;
    case Source::Video:
        return *m_video;
    // Until a claim is made, the music player's source answers.
    case Source::None:
    case Source::Local:
        break;
    }
    return *m_local;
}

bool NowPlayingHubCore::isIdle() const
{
    return !active().title().has_value();
}

void NowPlayingHubCore::setVolume(double volume)
{
    // std::clamp would pass a NaN through, so it is replaced first. Raising 0.95 by 0.1 gives
    // 1.05, which is written as 1.
    if (std::isnan(volume))
        volume = 0;
    active().setVolume(std::clamp(volume, 0.0, 1.0));
}

QString sourceLabel(NowPlayingHubCore::Source source)
{
    switch (source) {
    case NowPlayingHubCore::Source::None:
        return QString();
    case NowPlayingHubCore::Source::Local:
        return QStringLiteral("Library");
    case NowPlayingHubCore::Source::Radio:
        return QStringLiteral("Radio");
    case NowPlayingHubCore::Source::Video:
        return QStringLiteral("Video");
    }
    return QString();
}

TransportCapabilities TransportCapabilities::of(const NowPlayingHubCore& core)
{
    const TransportSource& active = core.active();
    // The last field compares the claimed source, not the active one: under None the local source
    // is active, yet shuffle and repeat stay hidden.
    return TransportCapabilities{active.canPrevious(), active.canNext(), active.canSeek(),
                                 core.source() == NowPlayingHubCore::Source::Local};
}

} // namespace varnel
