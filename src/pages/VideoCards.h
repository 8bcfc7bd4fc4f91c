#pragma once

#include "mediatools/MediaStreams.h"
#include "playback/PlaybackPresentation.h"

#include <QWidget>

class QProgressBar;

namespace olvex {
class OlvexWrappedText;
}

namespace varnel {

class NowPlayingVideoSource;

// A frame that keeps its content at 16:9 inside the space it is given (at least 200 wide),
// centred, on a rounded background. The content fills the 16:9 rectangle. Main thread.
class AspectCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 200;

    enum class Fill { Background, Surface };
    AspectCard(Fill fill, bool outlined, QWidget* parent = nullptr);
    // The widget kept at 16:9; owned by the card.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    QRect cardRect() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Fits the content to the 16:9 rectangle and clips it to the rounded corners.
    void placeContent();

    Fill m_fill;
    bool m_outlined;
    QWidget* m_content = nullptr;
};

// The label naming where the picture is: "In app", "Popped out", "Full screen". Clicks pass
// through it to what lies below.
class VideoPresentationChip : public QWidget {
    Q_OBJECT
public:
    explicit VideoPresentationChip(QWidget* parent = nullptr);
    void setPresentation(const PlaybackPresentation& presentation);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// The preparing card: a bar (determinate from 0, indeterminate below 0) and the stage words
// with the title, such as Converting video “Holiday”…, wrapped over the lines they need; what
// the card has no room for is cut with "…" and shows whole in the tooltip.
class VideoPreparingCard : public AspectCard {
    Q_OBJECT
public:
    explicit VideoPreparingCard(QWidget* parent = nullptr);
    void refresh(const NowPlayingVideoSource& video);
    QProgressBar* bar() const { return m_bar; }
    QString text() const;

    // "Repacking", "Converting audio", "Converting video".
    static QString stageWord(VideoPrepareStage stage);

private:
    QProgressBar* m_bar;
    olvex::OlvexWrappedText* m_text;
};

// The failure card: the warning glyph and, when set, the problem text, wrapped and cut as the
// preparing card's.
class VideoFailureCard : public AspectCard {
    Q_OBJECT
public:
    explicit VideoFailureCard(QWidget* parent = nullptr);
    void refresh(const NowPlayingVideoSource& video);
    QString text() const;

private:
    olvex::OlvexWrappedText* m_text;
};

// The away card while the picture plays in the separate window or full screen: the live
// thumbnail, "Playing in a separate window" and "Bring back", under the presentation chip.
class VideoAwayCard : public QWidget {
    Q_OBJECT
public:
    VideoAwayCard(NowPlayingVideoSource& video, QWidget* parent = nullptr);
    void refresh();
    VideoPresentationChip* chip() const { return m_chip; }
    QWidget* bringBack() const { return m_bringBack; }
    QWidget* thumbnail() const { return m_thumbnail; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    NowPlayingVideoSource& m_video;
    QWidget* m_thumbnail;
    QWidget* m_bringBack;
    VideoPresentationChip* m_chip;
};

} // namespace varnel
