#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace varnel {

namespace audio {
class Equalizer;
}

// The music player's sound settings: the ten-band equaliser, speed, pitch and reverb.
// A plain value; any thread may use its own copy. The player sanitises every new value with
// sanitized() before it applies or stores it.
struct EffectsSettings {
    bool eqEnabled = false;
    std::vector<double> eqGains = std::vector<double>(kBandCount, 0.0); // dB, lowest band first
    double speed = 1.0;                                                 // playback rate
    double pitchCents = 0.0;                                            // 100 cents = a semitone
    bool reverbEnabled = false;
    std::int64_t reverbSpaceIndex = 3; // index into reverbSpaces()
    double reverbMix = 30.0;           // wet/dry mix, percent

    static constexpr int kBandCount = 10;
    static constexpr double kMaxGainDb = 12.0;
    static constexpr double kMinSpeed = 0.5;
    static constexpr double kMaxSpeed = 2.0;
    static constexpr double kMaxPitchCents = 1200.0;
    static constexpr double kDefaultReverbMix = 30.0;

    struct Preset {
        QString name;
        std::vector<double> gainsDb;
    };
    struct ReverbSpace {
        QString name;
        int factoryPreset; // number of the reverb unit's factory preset
    };

    // The one sanitising rule: ranges clamped, non-finite values replaced, a gain list of any
    // length but ten replaced by ten zeros. Idempotent.
    EffectsSettings sanitized() const;

    // The equaliser presets in their fixed order ("Flat" first).
    static const std::vector<Preset>& presets();
    // Name of the first preset whose gains equal `gainsDb` exactly; none means "Custom".
    static std::optional<QString> matchingPresetName(const std::vector<double>& gainsDb);
    // The seven reverb spaces by index; index 6 ("Cathedral") is factory preset 8.
    static const std::vector<ReverbSpace>& reverbSpaces();

    // The stored form: one compact JSON object with the seven fields in declared order.
    QByteArray toJson() const;
    // Needs all seven keys with values of the right JSON types; values are not checked.
    static std::optional<EffectsSettings> fromJson(const QByteArray& json);

    bool operator==(const EffectsSettings&) const = default;
};

// One equaliser band of the layout every equaliser in the player uses.
struct EQBandPlan {
    double frequency = 0.0; // centre, Hz
    double bandwidth = 1.0; // octaves
    bool isBypassed = false;

    // 32 Hz … 16 kHz, one octave wide, none bypassed.
    static std::vector<EQBandPlan> tenBand();

    bool operator==(const EQBandPlan&) const = default;
};

// Sets the unit's bands up from EQBandPlan::tenBand(): parametric, plan frequency and
// bandwidth, 0 dB, plan bypass. Bands beyond the plan are left alone. Main thread.
void configureEQBands(audio::Equalizer& equalizer);

} // namespace varnel
