#pragma once

#include <array>
#include <atomic>
#include <vector>

namespace varnel::audio {

// The reverb unit's factory presets, numbered as the settings store them.
enum class ReverbPreset : int {
    SmallRoom = 0,
    MediumRoom = 1,
    LargeRoom = 2,
    MediumHall = 3,
    LargeHall = 4,
    Plate = 5,
    MediumChamber = 6,
    LargeChamber = 7,
    Cathedral = 8,
    LargeRoom2 = 9,
    MediumHall2 = 10,
    MediumHall3 = 11,
    LargeHall2 = 12,
};

// A stereo reverb (pre-delay, parallel damped combs, series all-passes) whose factory presets
// set room size, decay, damping and pre-delay, with a wet/dry mix in percent. At mix 0 the
// unit is bypassed and its output is the input, bit for bit.
//
// Threads: setters and getters on the main thread; process() on the render thread only. Delay
// lines are allocated for the largest room when the unit is made.
class Reverb {
public:
    static constexpr int kPresetCount = 13;

    explicit Reverb(double sampleRate = 44100.0);

    // `preset` outside 0 … 12 is ignored.
    void loadFactoryPreset(int preset);
    int factoryPreset() const { return m_preset.load(); }
    void setWetDryMix(float percent);
    float wetDryMix() const { return m_mixPercent.load(); }

    void process(float* interleaved, int frames);

private:
    struct Line {
        std::vector<float> buffer;
        int length = 1;
        int index = 0;
        float store = 0.0f; // comb low-pass state
    };
    void applyPreset(int preset);

    double m_sampleRate;
    std::atomic<int> m_preset{static_cast<int>(ReverbPreset::MediumHall)};
    std::atomic<float> m_mixPercent{0.0f};
    // Render thread only:
    int m_appliedPreset = -1;
    float m_feedback = 0.8f;
    float m_damping = 0.3f;
    float m_wetGain = 1.0f;
    std::array<std::array<Line, 8>, 2> m_combs;
    std::array<std::array<Line, 4>, 2> m_allpasses;
    std::array<Line, 2> m_preDelay;
};

} // namespace varnel::audio
