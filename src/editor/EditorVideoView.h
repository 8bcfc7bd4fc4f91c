#pragma once

#include "platform/media/FrameSlot.h"
#include "platform/media/Player.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace varnel {

// The preview's picture: the latest frame of a player, letterboxed on black (the whole picture
// visible), with no controls. A still may stand in for the live picture (snapshot runs).
// Object name "editor-preview". Main thread.
class EditorVideoView final : public QWidget {
public:
    explicit EditorVideoView(media::Player& player, QWidget* parent = nullptr);

    // Follows another player; the same one changes nothing.
    void setPlayer(media::Player& player);
    media::Player* player() const { return m_player; }
    void setStill(std::optional<QImage> still);
    const std::optional<QImage>& still() const { return m_still; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<media::Player> m_player;
    QPointer<media::FrameSlot> m_slot;
    std::optional<QImage> m_still;
};

} // namespace varnel
