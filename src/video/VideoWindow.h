#pragma once

#include <QObject>
#include <QRect>
#include <QSize>

#include <optional>

namespace varnel {

// The separate "video-player" window as the video session drives it: full screen, the
// maximise stand-in, keep on top, opacity and the forced picture shape. VideoPlayerWindow is
// the real one; tests drive a fake. Main thread only.
class VideoWindow : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isFullScreen() const = 0;
    // Requests only: the window manager answers later with fullScreenChanged(), or never.
    virtual void showFullScreen() = 0;
    virtual void showNormal() = 0;
    virtual void close() = 0;
    virtual void raiseAndActivate() = 0;

    virtual QRect frame() const = 0;
    virtual void setFrame(const QRect& frame) = 0;
    // The usable area of the window's screen (or the primary one); none without a screen.
    virtual std::optional<QRect> availableGeometry() const = 0;

    // Best effort on Wayland.
    virtual void setStaysOnTop(bool onTop) = 0;
    virtual void setOpacity(double opacity) = 0;
    // Width over height the content keeps while the user resizes; none for free resizing.
    virtual void setForcedAspect(std::optional<double> ratio) = 0;
    // The content's size in the normal state: while the window manager holds the window
    // (maximised, along one axis too, or full screen) the size it returns to.
    virtual QSize contentSize() const = 0;
    // While the window manager holds the window, the size waits for the window's return.
    virtual void resizeContent(const QSize& size) = 0;

signals:
    // The window did enter (true) or leave (false) full screen.
    void fullScreenChanged(bool fullScreen);
    // The window was closed, by any means.
    void closed();
};

} // namespace varnel
