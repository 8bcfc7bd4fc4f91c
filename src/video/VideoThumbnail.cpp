/*
 * Paints a player's newest frame as a clickable, rounded preview. setPlayer(), showEvent() and
 * hideEvent() all end in attach(), which alone decides which frame slot is connected; paintEvent()
 * draws from that slot, or only black without one.
 */
#include "video/VideoThumbnail.h"

#include "platform/media/Player.h"
#include "video/VideoPictureFit.h"

#include <QPainter>
#include <QPainterPath>

namespace varnel {

VideoThumbnail::VideoThumbnail(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("video-thumbnail"));
    setCursor(Qt::PointingHandCursor);
}

void VideoThumbnail::setPlayer(media::Player* player)
{
    m_player = player;
    attach();
}

void VideoThumbnail::attach()
{
    // A hide() clears isVisible() before the hide event is sent, so the call from hideEvent() gets
    // null here and drops the slot.
    media::FrameSlot* slot = m_player && isVisible() ? &m_player->frames() : nullptr;
    if (slot == m_slot)
        return;
    if (m_slot)
        m_slot->disconnect(this);
    m_slot = slot;
    if (slot)
        connect(slot, &media::FrameSlot::frameArrived, this, qOverload<>(&QWidget::update));
    update();
}

void VideoThumbnail::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    attach();
}

void VideoThumbnail::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    attach();
}

void VideoThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), 4, 4);
    painter.setClipPath(rounded);
    painter.fillRect(rect(), Qt::black);
    const QImage frame = m_slot ? m_slot->latest() : QImage();
    if (frame.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const std::optional<QSize> display = m_player ? m_player->naturalSize() : std::nullopt;
    const QSizeF scaled = displayedFrameSize(frame.size(), display).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // A 1920 by 1080 picture in an 80 by 80 button scales to about 142 by 80 and starts near x =
    // -31, so both sides are cropped equally.
    painter.drawImage(QRectF(QPointF(width() - scaled.width(), height() - scaled.height()) / 2, scaled), frame);
}

} // namespace varnel
