#include "playback/NowPlayingHub.h"

namespace varnel {

NowPlayingHub::NowPlayingHub(TransportSource* local, TransportSource* radio, TransportSource* video, QObject* parent)
    : QObject(parent)
    , m_core(local, radio, video)
{
    for (TransportSource* source : {local, radio, video}) {
        // Queued: a player's change reaches the hub's observers one turn of the loop later,
        // whichever player is active.
        connect(source, &TransportSource::transportChanged, this, &NowPlayingHub::changed, Qt::QueuedConnection);
    }
}

void NowPlayingHub::claim(NowPlayingHubCore::Source source)
{
    m_core.setSource(source);
    emit changed();
}

} // namespace varnel
