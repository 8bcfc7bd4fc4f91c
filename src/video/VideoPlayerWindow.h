#pragma once

#include "mediatools/MediaStreams.h"

#include <QWidget>

#include <functional>
#include <memory>

class QProgressBar;
class QStackedLayout;

namespace olvex {
class OlvexWrappedText;
}

namespace varnel {

class HoverRevealedControls;
class VideoControlsSession;
class VideoSession;
class VideoSubtitleLine;
class VideoSurface;
class VideoWindow;

// The separate "video-player" window: the session's picture with its subtitle line, or a
// screen saying why there is none (the picture is back in Now Playing, a conversion runs,
// a problem, nothing loaded). Keys, double clicks and the wheel over it drive the session
// (F and Return full screen, Space play/pause, N/P next/previous, arrows ±10 s, Esc leaves
// full screen); F11 toggles full screen as the Player menu does in the main window. The
// window hands itself to the session when it shows; hiding it by any means (closing is
// hiding) brings the picture back inline. Main thread.
class VideoPlayerWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kIdentifier = "video-player";
    static constexpr const char* kUntitled = "Olvex Varnel Media Player — Video";

    // `makeControls` builds what is laid over the picture (the pop-out control group); none
    // leaves the picture bare.
    explicit VideoPlayerWindow(VideoSession& session, std::function<QWidget*()> makeControls = {},
                               QWidget* parent = nullptr);
    ~VideoPlayerWindow() override;

    // What the session drives.
    VideoWindow& handle();

    // "Converting video “Film” — 42%", or "… “Film”…" while no progress is known.
    static QString preparingLine(VideoPrepareStage stage, const QString& title, double progress);

    // The content size at `ratio` (width over height) for a window `width` wide: the height
    // follows the width, and where that is more than `room` (the usable area less the frame;
    // unbounded when empty) holds, the width follows the room instead. Never below `minimum`,
    // which wins on a screen too small for it. Pure.
    static QSize forcedShape(int width, double ratio, QSize room, QSize minimum);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    class Handle;
    void refresh();
    // The usable area of the window's screen less its frame; empty without a screen.
    QSize roomOnScreen() const;
    // The frame the window manager puts around the window, as last seen in the normal state:
    // a full-screen window has none, and just after leaving full screen the window manager may
    // not have put it back yet, so the one seen before stands in for it.
    QMargins frameMarginsSeen() const;
    // Whether the window manager holds the window's size: maximised (both axes or one alone),
    // full screen or minimised, or a size that fills the screen or its usable area (its state
    // may be announced later). Every geometry decision of the window asks it.
    bool isHeldByWindowManager() const;
    // The content's size in the normal state: its size now, or while the window manager holds
    // it, the size it returns to. A forced shape is taken from this, never from a held size.
    QSize normalContentSize() const;
    // Puts the window's frame at `frame`, within the usable area of its screen.
    void placeFrame(const QRect& frame);
    // Sizes the content to `content`, brought to the forced shape and kept within the usable
    // area. While the window manager holds the window the size is kept for its return.
    void resizeContent(QSize content);
    // Once a resize or move has been delivered (the window manager may announce a new state
    // just after its resize): in the normal state, brings the size to the forced shape and
    // remembers the geometry to return to.
    void scheduleSettle();
    void settleGeometry();
    bool pictureContains(const QPoint& point) const;
    bool controlsContain(const QPoint& point) const;

    VideoSession& m_session;
    VideoControlsSession* m_actions = nullptr; // what keys, double clicks and the wheel drive
    std::unique_ptr<Handle> m_handle;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_inlinePage = nullptr;
    QWidget* m_picturePage = nullptr;
    HoverRevealedControls* m_overlay = nullptr; // over the picture page, when there are controls
    QWidget* m_preparingPage = nullptr;
    QWidget* m_problemPage = nullptr;
    QWidget* m_emptyPage = nullptr;
    VideoSurface* m_surface = nullptr;
    VideoSubtitleLine* m_cue = nullptr; // over the picture, above the controls while they show
    QProgressBar* m_progress = nullptr;
    olvex::OlvexWrappedText* m_preparingText = nullptr;
    olvex::OlvexWrappedText* m_problemText = nullptr;
    bool m_wasFullScreen = false;
    mutable QMargins m_frameMargins; // as last seen in the normal state
    QRect m_normalGeometry;          // the content's place in the normal state, to return to
    bool m_settlePending = false;
};

} // namespace varnel
