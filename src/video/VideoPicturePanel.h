#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

namespace olvex {
class OlvexButton;
}

namespace varnel {

class VideoControlsSession;

// The picture button's panel: the video volume up to 150 % and brightness, contrast and
// saturation, each value clickable to centre it, and "Reset". A Qt::Popup: a click outside
// closes it, and a click on the button that opened it only closes it (no mouse replay).
// Every slider and value is read from the session when it changes; moving a slider writes
// the session. Main thread; the session must outlive it.
class VideoPicturePanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    explicit VideoPicturePanel(VideoControlsSession& session, QWidget* parent = nullptr);

    // Shows the panel below `anchor` (centred on it, kept on the anchor's screen).
    void popUpBelow(QWidget* anchor);

    // The parts, for tests.
    QSlider* volumeSlider() const { return m_volume; }
    QSlider* brightnessSlider() const { return m_brightness; }
    QSlider* saturationSlider() const { return m_saturation; }
    QLabel* volumeValue() const { return m_volumeValue; }
    QPushButton* brightnessValue() const { return m_brightnessValue; }
    QPushButton* contrastValue() const { return m_contrastValue; }
    QPushButton* saturationValue() const { return m_saturationValue; }
    olvex::OlvexButton* resetButton() const { return m_reset; }

signals:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    QPushButton* addAdjustment(const QString& title, QSlider*& slider, void (VideoControlsSession::*set)(double));

    VideoControlsSession& m_session;
    QSlider* m_volume = nullptr;
    QLabel* m_volumeValue = nullptr;
    QSlider* m_brightness = nullptr;
    QSlider* m_contrast = nullptr;
    QSlider* m_saturation = nullptr;
    QPushButton* m_brightnessValue = nullptr;
    QPushButton* m_contrastValue = nullptr;
    QPushButton* m_saturationValue = nullptr;
    olvex::OlvexButton* m_reset = nullptr;
};

} // namespace varnel
