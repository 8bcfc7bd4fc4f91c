/*
 * Keeps a widget painting the newest frame of whatever player the session holds. A session change
 * runs follow(), which moves the frame connection to the current player's slot and asks for a
 * repaint; an arriving frame asks for one directly. paintEvent() reads the frame, natural size and
 * aspect mode afresh and has pictureRect() place the picture.
 */
#include "video/VideoSurface.h"

#include "platform/media/FrameSlot.h"
#include "video/VideoSession.h"

#include <QPainter>

namespace varnel {

QString rawValue(VideoSurfaceRole role)
{
    return role == VideoSurfaceRole::Main ? QStringLiteral("main") : QStringLiteral("popout");
}

VideoSurface::VideoSurface(VideoSession& session, VideoSurfaceRole role, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_role(role)
{
    setObjectName(QStringLiteral("video-surface-") + rawValue(role));
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&m_session, &VideoSession::changed, this, &VideoSurface::follow);
    follow();
}

void VideoSurface::follow()
{
    media::FrameSlot* slot = m_session.player() ? &m_session.player()->frames() : nullptr;
    if (slot != m_slot) {
        if (m_slot)
            m_slot->disconnect(this);
        m_slot = slot;
        if (slot)
            connect(slot, &media::FrameSlot::frameArrived, this, qOverload<>(&QWidget::update));
    }
    // Asked for even when the slot stayed the same, since the aspect mode or natural size may be
    // what changed.
    update();
}

QRectF VideoSurface::pictureRect(const QSizeF& picture, const QRectF& bounds, VideoAspectMode mode, VideoSurfaceRole role)
{
    if (picture.isEmpty() || bounds.isEmpty())
        return bounds;
    const auto centred = [&bounds](const QSizeF& size) {
        return QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
    };
    // A ratio of 4:3 in a 1600 by 900 window gives 1200 by 900, with 200 px free at either side.
    if (const std::optional<double> ratio = forcedRatio(mode); ratio && role == VideoSurfaceRole::Popout)
        return centred(QSizeF(*ratio, 1).scaled(bounds.size(), Qt::KeepAspectRatio));
    if (mode != VideoAspectMode::Fit && mode != VideoAspectMode::Fill)
        return bounds; // stretched to the view
    return centred(
        picture.scaled(bounds.size(), mode == VideoAspectMode::Fit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding));
}

void VideoSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Comes before the early returns because WA_OpaquePaintEvent leaves every pixel to this
    // method.
    painter.fillRect(rect(), Qt::black);
    if (!m_slot)
        return;
    const QImage frame = m_slot->latest();
    if (frame.isNull())
        return;
    const quint64 serial = m_slot->serial();
    // A repaint of the same frame, after a resize for instance, is not counted again.
    if (serial != m_lastSerial) {
        m_lastSerial = serial;
        ++m_paintedFrames;
    }
    painter.setClipRect(rect());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF shown = displayedFrameSize(frame.size(), m_session.naturalSize());
    painter.drawImage(pictureRect(shown, rect(), m_session.aspectMode(), m_role), frame);
}

} // namespace varnel
