#include "playback/NowPlayingHub.h"

namespace varnel {

NowPlayingHub::NowPlayingHub(TransportSource* local, TransportSource* radio, TransportSource* video, QObject* parent)
    : QObject(parent)
    , m_core(local, radio, video)
{
    for (TransportSource* source : {local, radio, video})
        follow(source);
}

void NowPlayingHub::claim(NowPlayingHubCore::Source source)
{
    m_core.setSource(source);
    emit changed();
}

void NowPlayingHub::setRadioSource(TransportSource* radio)
{
    TransportSource* old = m_core.radio();
    if (radio == old)
        return;
    m_core.setRadio(radio);
    unfollowUnlessUsed(old);
    follow(radio);
    emit changed();
}

void NowPlayingHub::setVideoSource(TransportSource* video)
{
    TransportSource* old = m_core.video();
    if (video == old)
        return;
    m_core.setVideo(video);
    unfollowUnlessUsed(old);
    follow(video);
    emit changed();
}

void NowPlayingHub::follow(TransportSource* source)
{
    // Queued: a player's change reaches the hub's observers one turn of the loop later,
    // whichever player is active. Unique: one source may stand in for two players.
    connect(source, &TransportSource::transportChanged, this, &NowPlayingHub::changed,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
}

void NowPlayingHub::unfollowUnlessUsed(TransportSource* source)
{
    if (source == m_core.local() || source == m_core.radio() || source == m_core.video())
        return;
    disconnect(source, &TransportSource::transportChanged, this, &NowPlayingHub::changed);
}

} // namespace varnel
