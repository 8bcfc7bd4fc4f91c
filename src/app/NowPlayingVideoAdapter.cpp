/*
 * Gives the Now Playing page its video state, commands and widgets by passing them on to the
 * session. The adapter keeps no playback state of its own, so each getter answers with the
 * session's value at that moment. Session changes are passed on as the source's own signal, after
 * which the page can read the getters again. The two create methods build widgets tied to the same
 * session and return them to the caller.
 */
#include "app/NowPlayingVideoAdapter.h"

#include "video/HoverRevealedControls.h"
#include "video/InlineVideoKeyMonitor.h"
#include "video/VideoControls.h"
#include "video/VideoSession.h"
#include "video/VideoSubtitleLine.h"
#include "video/VideoSurface.h"
#include "video/VideoThumbnail.h"

#include <QAbstractButton>

namespace varnel {

NowPlayingVideoAdapter::NowPlayingVideoAdapter(VideoSession& session, VideoControlsSession& controls,
                                               NowPlayingHub& hub, QObject* parent)
    : NowPlayingVideoSource(parent)
    , m_session(session)
    , m_controls(controls)
    , m_hub(hub)
{
    // Connects signal to signal, so the page can listen to the source without knowing the session.
    // The signal carries no choice of what changed; a listener reads the getters it needs.
    connect(&session, &VideoSession::changed, this, &NowPlayingVideoSource::changed);
}

PlaybackPresentation NowPlayingVideoAdapter::presentation() const { return m_session.presentation(); }
bool NowPlayingVideoAdapter::hasPlayer() const { return m_session.player() != nullptr; }
bool NowPlayingVideoAdapter::isPreparing() const { return m_session.isPreparing(); }
double NowPlayingVideoAdapter::prepareProgress() const { return m_session.prepareProgress(); }
VideoPrepareStage NowPlayingVideoAdapter::prepareStage() const { return m_session.prepareStage(); }
QString NowPlayingVideoAdapter::title() const { return m_session.title(); }
std::optional<QString> NowPlayingVideoAdapter::problem() const { return m_session.problem(); }
bool NowPlayingVideoAdapter::isPlaying() const { return m_session.isPlaying(); }
// Hands out the session's own queue by reference, not a copy, so it must not be kept beyond the
// session's life.
const PlaybackQueue<Track>& NowPlayingVideoAdapter::queue() const { return m_session.queue(); }

void NowPlayingVideoAdapter::playQueueItem(qint64 index) { m_session.playQueueItem(index); }
void NowPlayingVideoAdapter::popIn() { m_session.popIn(); }

QWidget* NowPlayingVideoAdapter::createSurface(QWidget* parent)
{
    // Built from the inside out: the surface and its controls row go into the hover wrapper, and
    // the wrapper is what the caller gets. The surface takes the session itself, while the
    // controls row takes the controls interface.
    auto* surface = new VideoSurface(m_session, VideoSurfaceRole::Main);
    auto* picture = new HoverRevealedControls(surface, new VideoControls(m_controls, VideoControlsContext::Inline), parent);
    new VideoSubtitleLine(m_session, picture);
    // The hit test captures the picture, so the monitor is also given the picture as its parent;
    // it must not ask about a point once the picture is gone.
    new InlineVideoKeyMonitor(
        m_controls, m_hub, [picture](const QPointF& point) { return picture->controlsHitTest(point); },
        picture);
    return picture;
}

QWidget* NowPlayingVideoAdapter::createThumbnail(std::function<void()> onClick, QWidget* parent)
{
    auto* thumbnail = new VideoThumbnail(parent);
    // Set once here because the connection below acts only on later changes. Without a running
    // video the player is null.
    thumbnail->setPlayer(m_session.player());
    // A new start makes a new player: the thumbnail follows the session to it.
    connect(&m_session, &VideoSession::changed, thumbnail, [this, thumbnail] { thumbnail->setPlayer(m_session.player()); });
    // The callback is moved into the connection and lives as long as the thumbnail. An empty one
    // is accepted, and clicks then do nothing.
    connect(thumbnail, &QAbstractButton::clicked, thumbnail, [onClick = std::move(onClick)] {
        if (onClick)
            onClick();
    });
    return thumbnail;
}

} // namespace varnel
