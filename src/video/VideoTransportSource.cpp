/*
 * Adapts a video session to the transport interface, with no playback state of its own that could
 * go stale. The session's changed() is relayed as transportChanged(), the cue for a listener to
 * query again. The title, the subtitle, canPrevious() and seek() add small rules; the other
 * methods here forward directly.
 */
#include "video/VideoTransportSource.h"

#include "video/VideoSession.h"

#include <QDir>
#include <QFileInfo>

namespace varnel {

VideoTransportSource::VideoTransportSource(VideoSession& session, QObject* parent)
    : TransportSource(parent)
    , m_session(session)
{
    connect(&m_session, &VideoSession::changed, this, &TransportSource::transportChanged);
}

std::optional<QString> VideoTransportSource::title() const
{
    if (m_session.title().isEmpty())
        return std::nullopt;
    return m_session.title();
}

std::optional<QString> VideoTransportSource::subtitle() const
{
    if (!m_session.currentTrack())
        return std::nullopt;
    // The track's id is used as a file path: /films/trip/a.mkv gives "trip".
    const QString folder = QFileInfo(m_session.currentTrack()->id).dir().dirName();
    if (const auto position = m_session.queuePositionText())
        return folder + QStringLiteral(" \u2014 ") + *position;
    return folder;
}

bool VideoTransportSource::isPlaying() const
{
    return m_session.isPlaying();
}

bool VideoTransportSource::canPrevious() const
{
    const auto& index = m_session.queue().currentIndex;
    // False both without a current index and on the first video, index 0.
    return index && *index > 0;
}

bool VideoTransportSource::canNext() const
{
    return m_session.hasNext();
}

double VideoTransportSource::positionSeconds() const
{
    return m_session.position();
}

double VideoTransportSource::durationSeconds() const
{
    return m_session.duration();
}

double VideoTransportSource::volume() const
{
    return m_session.videoVolume();
}

void VideoTransportSource::setVolume(double volume)
{
    m_session.setVideoVolume(volume);
}

void VideoTransportSource::togglePlayPause()
{
    m_session.togglePlayPause();
}

void VideoTransportSource::previous()
{
    m_session.previous();
}

void VideoTransportSource::next()
{
    m_session.next();
}

void VideoTransportSource::seek(double seconds)
{
    // Written so that a NaN, for which the comparison is false, also becomes 0.
    if (media::Player* player = m_session.player())
        player->seek(seconds > 0 ? seconds : 0.0);
}

} // namespace varnel
