#pragma once

#include "transport/TransportButtonPress.h"

#include <QAbstractButton>

namespace varnel {

// The transport's play/pause control: a circle in the signature's fill with "play.fill" or
// "pause.fill" centred on it in the canvas colour; in the page size it also glows in the
// signature's accent. The owner sets the playing flag; the button keeps nothing else.
// Main thread.
class PlayPauseButton : public QAbstractButton {
    Q_OBJECT
public:
    PlayPauseButton(double diameter, double glyphSize, bool glows, QWidget* parent = nullptr);

    // Glyph, tooltip and accessible name: "Pause" while playing, else "Play".
    void setPlaying(bool playing);
    bool isShowingPause() const { return m_playing; }
    QString symbol() const;
    bool glows() const { return m_glows; }
    double diameter() const { return m_diameter; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr double kGlowRadius = 14;

    double m_diameter;
    double m_glyphSize;
    bool m_glows;
    bool m_playing = false;
    TransportButtonPress m_press;
};

} // namespace varnel
