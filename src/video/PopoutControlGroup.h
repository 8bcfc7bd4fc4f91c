#pragma once

#include <QWidget>

namespace varnel {

class NowPlayingHub;
class PlayerModel;
class VarnelTransport;
class VideoControls;
class VideoControlsSession;

// What the separate video window shows over its picture: the shared transport bar in its
// overlay size on a dark capsule (it acts on the hub's active source, the video while it
// plays), above a controls row in the pop-out context. Main thread; the session, the hub and
// the player must outlive it.
class PopoutControlGroup final : public QWidget {
    Q_OBJECT
public:
    PopoutControlGroup(VideoControlsSession& session, NowPlayingHub& hub, PlayerModel& player, QWidget* parent = nullptr);

    VarnelTransport* transport() const { return m_transport; }
    VideoControls* controls() const { return m_controls; }

private:
    VarnelTransport* m_transport = nullptr;
    VideoControls* m_controls = nullptr;
};

} // namespace varnel
