/*
 * Puts a VideoSession behind the VideoControlsSession interface, so controls written against the
 * interface can drive it. Getters and commands go straight to the session and nothing is cached
 * here, so a value read is what the session answers at that moment. In the other direction, the
 * session's changed() is passed on as this object's own signal. The session is held by reference
 * and not owned, so it must outlive every call made through this object.
 */
#include "video/VideoControlsSession.h"

#include "video/VideoSession.h"

namespace varnel {

SessionVideoControls::SessionVideoControls(VideoSession& session, QObject* parent)
    : VideoControlsSession(parent)
    , m_session(session)
{
    // Connects signal to signal, with no slot in between. The setters below emit nothing
    // themselves, so this link is how a change made in the session, whoever asked for it, reaches
    // the listeners of this object.
    connect(&session, &VideoSession::changed, this, &VideoControlsSession::changed);
}

PlaybackPresentation SessionVideoControls::presentation() const { return m_session.presentation(); }
// Handed on by reference without a copy here, as is the subtitle list below; a caller that needs
// the contents as they were before a change has to copy them.
const PlaybackQueue<Track>& SessionVideoControls::queue() const { return m_session.queue(); }
VideoPlayMode SessionVideoControls::playMode() const { return m_session.playMode(); }
VideoAspectMode SessionVideoControls::aspectMode() const { return m_session.aspectMode(); }
std::optional<QSize> SessionVideoControls::naturalSize() const { return m_session.naturalSize(); }
const QStringList& SessionVideoControls::subtitleFiles() const { return m_session.subtitleFiles(); }
std::optional<QString> SessionVideoControls::selectedSubtitle() const { return m_session.selectedSubtitle(); }
double SessionVideoControls::brightness() const { return m_session.brightness(); }
double SessionVideoControls::contrast() const { return m_session.contrast(); }
double SessionVideoControls::saturation() const { return m_session.saturation(); }
double SessionVideoControls::videoVolume() const { return m_session.videoVolume(); }
int SessionVideoControls::alphaPercent() const { return m_session.alphaPercent(); }
bool SessionVideoControls::isPinned() const { return m_session.isPinned(); }
std::optional<QString> SessionVideoControls::queuePositionText() const { return m_session.queuePositionText(); }
// The one forwarder whose name differs from the session's: it asks hasNext().
bool SessionVideoControls::hasNextInQueue() const { return m_session.hasNext(); }
bool SessionVideoControls::hasPictureAdjustments() const { return m_session.hasPictureAdjustments(); }

// The setters pass their values on as given, with no clamping and no comparison with the current
// value at this level.
void SessionVideoControls::setPlayMode(VideoPlayMode mode) { m_session.setPlayMode(mode); }
void SessionVideoControls::setAspectMode(VideoAspectMode mode) { m_session.setAspectMode(mode); }
// An empty optional goes through unchanged, the counterpart of what selectedSubtitle() can return.
void SessionVideoControls::selectSubtitle(const std::optional<QString>& path) { m_session.selectSubtitle(path); }
void SessionVideoControls::setBrightness(double value) { m_session.setBrightness(value); }
void SessionVideoControls::setContrast(double value) { m_session.setContrast(value); }
void SessionVideoControls::setSaturation(double value) { m_session.setSaturation(value); }
void SessionVideoControls::setVideoVolume(double volume) { m_session.setVideoVolume(volume); }
void SessionVideoControls::setAlphaPercent(int percent) { m_session.setAlphaPercent(percent); }
void SessionVideoControls::setPinned(bool pinned) { m_session.setPinned(pinned); }

// The commands return nothing, so a caller learns their effect from the getters above.
void SessionVideoControls::togglePlayPause() { m_session.togglePlayPause(); }
void SessionVideoControls::seek(double seconds) { m_session.seek(seconds); }
void SessionVideoControls::next() { m_session.next(); }
void SessionVideoControls::previous() { m_session.previous(); }
void SessionVideoControls::playQueueItem(qint64 index) { m_session.playQueueItem(index); }
void SessionVideoControls::resetPictureAdjustments() { m_session.resetPictureAdjustments(); }
void SessionVideoControls::fitWindowToVideo() { m_session.fitWindowToVideo(); }
void SessionVideoControls::popOut() { m_session.popOut(); }
void SessionVideoControls::popIn() { m_session.popIn(); }
void SessionVideoControls::toggleFullScreen() { m_session.toggleFullScreen(); }
void SessionVideoControls::stop() { m_session.stop(); }

} // namespace varnel
