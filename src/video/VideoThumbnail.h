#pragma once

#include <QAbstractButton>
#include <QPointer>

namespace varnel {

namespace media {
class Player;
class FrameSlot;
} // namespace media

// A small live preview of a player's picture at its display shape (filled, cropped, rounded
// by 4 px) that runs its action when clicked. It holds the player's frames only while it has
// a player and is shown, so a thumbnail taken off the screen never keeps the picture. Main
// thread.
class VideoThumbnail final : public QAbstractButton {
    Q_OBJECT
public:
    explicit VideoThumbnail(QWidget* parent = nullptr);

    // None shows an empty dark frame.
    void setPlayer(media::Player* player);
    bool hasPlayer() const { return !m_slot.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void attach();

    QPointer<media::Player> m_player;
    QPointer<media::FrameSlot> m_slot;
};

} // namespace varnel
