/*
 * Paints one picture letterboxed on black: the still when one is set, otherwise the latest frame
 * in the followed player's slot. An arriving frame only schedules a repaint, and paintEvent()
 * fetches the picture itself, so frames that come faster than paints are skipped.
 */
#include "editor/EditorVideoView.h"

#include "editor/EditorShapeOutline.h"
#include "platform/media/Player.h"

#include <QPainter>

namespace varnel {

EditorVideoView::EditorVideoView(media::Player& player, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("editor-preview"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setPlayer(player);
}

void EditorVideoView::setPlayer(media::Player& player)
{
    if (m_player == &player)
        return;
    // Without this, frames of the former player would go on repainting the view.
    if (m_slot)
        m_slot->disconnect(this);
    m_player = &player;
    m_slot = &player.frames();
    connect(m_slot, &media::FrameSlot::frameArrived, this, qOverload<>(&QWidget::update));
    update();
}

void EditorVideoView::setStill(std::optional<QImage> still)
{
    m_still = std::move(still);
    update();
}

void EditorVideoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The widget is declared opaque, so Qt clears nothing beneath it and this fill has to cover
    // the bars.
    painter.fillRect(rect(), Qt::black);
    const QImage frame = m_still ? *m_still : (m_slot ? m_slot->latest() : QImage());
    if (frame.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The same letterbox the outline draws over, by the displayed shape (pixels may not be square).
    const std::optional<QSize> display = m_still || !m_player ? std::nullopt : m_player->naturalSize();
    painter.drawImage(EditorShapeOutline::pictureRect(display.value_or(frame.size()), size()), frame);
}

} // namespace varnel
