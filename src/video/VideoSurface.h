#pragma once

#include "video/VideoPictureFit.h"

#include <QPointer>
#include <QWidget>

namespace varnel {

namespace media {
class FrameSlot;
}
class VideoSession;

// Where a surface shows the picture: the Now Playing page's card or the separate window.
enum class VideoSurfaceRole { Main, Popout };

// "main", "popout".
QString rawValue(VideoSurfaceRole role);

// The session's picture: paints the latest frame of the session's player at its display shape
// (the session's natural size), scaled by the session's aspect mode (fit letterboxes, fill
// crops, stretch stretches; a forced shape stretches the picture to the card in Now Playing
// and to the forced shape in the separate window). Shows no controls. Several surfaces (and
// thumbnails) may show the one player at once; none copies a frame. Main thread.
class VideoSurface final : public QWidget {
    Q_OBJECT
public:
    VideoSurface(VideoSession& session, VideoSurfaceRole role, QWidget* parent = nullptr);

    VideoSurfaceRole role() const { return m_role; }
    // Frames painted so far (benchmarks).
    quint64 paintedFrames() const { return m_paintedFrames; }

    // The target rectangle of a picture of `picture` size in `bounds` under `mode`. In the
    // separate window a forced shape keeps that shape, centred: the window holds the shape in
    // its normal state, and a maximised or full-screen window shows bars beside the picture.
    static QRectF pictureRect(const QSizeF& picture, const QRectF& bounds, VideoAspectMode mode,
                              VideoSurfaceRole role = VideoSurfaceRole::Main);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    VideoSession& m_session;
    VideoSurfaceRole m_role;
    QPointer<media::FrameSlot> m_slot;
    quint64 m_lastSerial = 0;
    quint64 m_paintedFrames = 0;
};

} // namespace varnel
