#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace varnel {

class HoverRevealedControls;
class VideoSession;

// The cue line over a video picture, the same in the Now Playing card and the separate
// window: the session's current cue text in 19 px medium, white with a black shadow of radius
// 2, centred lines, on black at 55 % with corners of radius 8 (12 px padding at the sides,
// 6 px above and below). It stands 52 px above the picture's bottom edge, and above the
// picture's controls while they are shown, so it never covers them. Hidden while there is no
// cue; it takes no mouse events. Main thread.
//
// What it draws is bounded by the picture whatever the cue holds: the cue's lines wrap at word
// boundaries to the picture's width, a line still too wide (one long word) is cut with "…",
// and at most kMaxLines lines show (fewer when the picture is too low for them), the last one
// ending in "…" when text is left over. The line never reaches outside the picture.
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
    static constexpr int kMaxLines = 4;

    // Lays itself over `picture` (which becomes its parent) and follows the session's cue.
    // Over a HoverRevealedControls it keeps above the controls while they are visible.
    VideoSubtitleLine(VideoSession& session, QWidget* picture);

    QString text() const { return m_text; }
    // The lines drawn for the text at the current size.
    QStringList lines() const { return m_lines; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void place();
    // Lays the text out again unless m_lines already holds it laid out for this room.
    void layOut(int maxTextWidth, int maxLineCount);
    void drawLines(QPainter& painter, const QRect& textArea) const;

    VideoSession& m_session;
    QPointer<HoverRevealedControls> m_controls;
    QString m_text;
    QFont m_font;
    QStringList m_lines;
    // The room m_lines was laid out for (-1: not laid out for the current text).
    int m_laidOutWidth = -1;
    int m_laidOutLineCount = -1;
};

} // namespace varnel
