#pragma once

#include <QPointer>
#include <QWidget>

namespace varnel {

class HoverRevealedControls;
class VideoSession;

// The cue line over a video picture, the same in the Now Playing card and the separate
// window: the session's current cue text in 19 px medium, white with a black shadow of radius
// 2, centred lines, on black at 55 % with corners of radius 8 (12 px padding at the sides,
// 6 px above and below). It stands 52 px above the picture's bottom edge, and above the
// picture's controls while they are shown, so it never covers them. Hidden while there is no
// cue; it takes no mouse events. Main thread.
class VideoSubtitleLine final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFontPx = 19;
    static constexpr int kBottomSpace = 52;
    static constexpr int kGapAboveControls = 8;
    static constexpr int kSidePadding = 12;
    static constexpr int kTopBottomPadding = 6;
    static constexpr double kCornerRadius = 8;
    static constexpr double kShadowRadius = 2;
    static constexpr double kBackdropOpacity = 0.55;

    // Lays itself over `picture` (which becomes its parent) and follows the session's cue.
    // Over a HoverRevealedControls it keeps above the controls while they are visible.
    VideoSubtitleLine(VideoSession& session, QWidget* picture);

    QString text() const { return m_text; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void place();
    // The text's rectangle wrapped to `maxWidth`, at the origin.
    QRect textBounds(int maxWidth) const;

    VideoSession& m_session;
    QPointer<HoverRevealedControls> m_controls;
    QString m_text;
    QFont m_font;
};

} // namespace varnel
