#pragma once

#include "video/VideoKeyMonitor.h"

#include <QPointF>
#include <QWidget>

#include <functional>

namespace varnel {

class NowPlayingHub;
class VideoControlsSession;

// Keys, double clicks and the wheel for the video picture inside the main window. An invisible
// child that covers the picture (its parent); one application event filter watches the events
// of the window the picture is in, wherever that is now, and lets every other event pass.
//
// It acts only while the picture is inline and the hub's active source is the video (checked
// first, cheaply). Keys (unmodified, no text input focused): F and Return full screen, Space
// play/pause, N/P next/previous, Left/Right −/+10 s; Escape passes. For such a key it accepts
// the ShortcutOverride, so no shortcut (the transport bar's Space) fires first, and consumes
// the KeyPress. A double click inside the picture but not on the visible controls goes full
// screen; a wheel turn inside the picture changes the volume (also over the controls).
// Main thread.
class InlineVideoKeyMonitor final : public QWidget {
    Q_OBJECT
public:
    using HitTest = std::function<bool(const QPointF& pointInPicture)>;

    // `picture` is the parent whose bounds count as the picture; the session and the hub must
    // outlive the monitor.
    InlineVideoKeyMonitor(VideoControlsSession& session, NowPlayingHub& hub, HitTest controlsHitTest, QWidget* picture);
    ~InlineVideoKeyMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool passesGate(QObject* receiver) const;
    bool isInside(const QPointF& point) const;

    VideoControlsSession& m_session;
    NowPlayingHub& m_hub;
    HitTest m_hitTest;
};

} // namespace varnel
