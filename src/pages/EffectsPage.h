#pragma once

#include "playback/EffectsSettings.h"

#include <QWidget>

#include <array>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QStackedWidget;
class QToolButton;

namespace varnel {

class PlayerModel;
class VerticalGainSlider;

// The Effects workspace's page: the equaliser (switch, presets, Reset, ten bands), speed and
// pitch, reverb, and the sleep timer, in four cards. It shows the player's effects and sleep
// timer end at each refresh and writes every change back to the player as a whole settings
// value with the changed fields set (a preset both sets the bands and turns the equaliser on;
// Reset puts speed and pitch back together); the player sanitises, applies at once and saves after a
// quiet moment. Keeps no state of its own. Main thread only; the player must outlive it.
class EffectsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSleepMinutes[] = {15, 30, 45, 60, 90};
    static constexpr double kGainRange = 12;
    // The stepped sliders are integer sliders, so their values are exact: speed 10…40 ÷ 20,
    // pitch -12…12 × 100, mix 0…20 × 5.
    static constexpr int kSpeedDivisor = 20;
    static constexpr int kPitchStep = 100;
    static constexpr int kMixStep = 5;

    explicit EffectsPage(PlayerModel& player, QWidget* parent = nullptr);

    void refresh();

    // Texts, machine-formatted whatever the locale.
    static QString gainText(double gainDb);       // "0", "+3", "-0", "+2"
    static QString bandLabel(double frequencyHz); // "32", "1k", "16k"
    static QString speedText(double speed);       // "1.05×"
    static QString pitchText(double cents);       // "0 st", "+1 st", "-12 st"
    static QString amountText(double mix);        // "30%"
    static const QStringList& spaceNames();

    // The controls, for tests.
    QCheckBox* equalizerSwitch() const { return m_eqSwitch; }
    QToolButton* presetMenu() const { return m_preset; }
    QAbstractButton* equalizerReset() const { return m_eqReset; }
    VerticalGainSlider* bandSlider(int band) const { return m_bands[static_cast<size_t>(band)]; }
    QString bandGainText(int band) const;
    QWidget* bandRow() const { return m_bandRow; }
    QSlider* speedSlider() const { return m_speed; }
    QSlider* pitchSlider() const { return m_pitch; }
    QString speedLabelText() const;
    QString pitchLabelText() const;
    QAbstractButton* speedPitchReset() const { return m_speedPitchReset; }
    QCheckBox* reverbSwitch() const { return m_reverb; }
    QComboBox* spaceMenu() const { return m_space; }
    QSlider* mixSlider() const { return m_mix; }
    QWidget* amountBlock() const { return m_amountBlock; }
    QList<QAbstractButton*> sleepButtons() const { return m_sleepButtons; }
    QAbstractButton* sleepCancel() const { return m_sleepCancel; }
    bool sleepTimerShowsRunning() const;
    QString sleepRunningText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildEqualizerCard();
    QWidget* buildSpeedPitchCard();
    QWidget* buildAmbienceCard();
    QWidget* buildSleepCard();
    // Writes `settings` back; the player sanitises and applies it.
    void store(const EffectsSettings& settings);
    EffectsSettings current() const;

    PlayerModel& m_player;
    QCheckBox* m_eqSwitch = nullptr;
    QToolButton* m_preset = nullptr;
    QAbstractButton* m_eqReset = nullptr;
    QWidget* m_bandRow = nullptr;
    std::array<VerticalGainSlider*, EffectsSettings::kBandCount> m_bands{};
    std::array<QLabel*, EffectsSettings::kBandCount> m_gainLabels{};
    QSlider* m_speed = nullptr;
    QLabel* m_speedText = nullptr;
    QSlider* m_pitch = nullptr;
    QLabel* m_pitchText = nullptr;
    QAbstractButton* m_speedPitchReset = nullptr;
    QCheckBox* m_reverb = nullptr;
    QComboBox* m_space = nullptr;
    QWidget* m_amountBlock = nullptr;
    QLabel* m_amountText = nullptr;
    QSlider* m_mix = nullptr;
    QStackedWidget* m_sleepStates = nullptr;
    QList<QAbstractButton*> m_sleepButtons;
    QLabel* m_sleepRunning = nullptr;
    QAbstractButton* m_sleepCancel = nullptr;
};

} // namespace varnel
