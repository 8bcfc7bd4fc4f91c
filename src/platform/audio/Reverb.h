#pragma once

#include "platform/audio/AudioFormat.h"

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

// A stereo reverb: pre-delay, then an eight-line feedback delay network (Hadamard mixing,
// damped lines that all decay at the preset's reverberation time). The factory presets set
// room size, decay time, damping and pre-delay; the wet/dry mix is in percent. At mix 0 the
// unit is bypassed and its output is the input, bit for bit.
//
// A change of mix is ramped over kRampFrames; a change of preset first fades the old tail out
// over as long, then clears the lines and fades the new room in, so neither clicks.
//
// Threads: setters and getters on the main thread; process() on the render thread only. Delay
// lines are allocated for the largest room when the unit is made.
class Reverb {
public:
    static constexpr int kPresetCount = 13;
    static constexpr int kLineCount = 8;
    static constexpr int kRampFrames = 1024; // about 23 ms at 44.1 kHz

    explicit Reverb(double sampleRate = 44100.0);

    // `preset` outside 0 … 12 is ignored.
    void loadFactoryPreset(int preset);
    int factoryPreset() const { return m_preset.load(); }
    void setWetDryMix(float percent);
    float wetDryMix() const { return m_mixPercent.load(); }

    void process(float* interleaved, int frames);

private:
    // Four lines' values side by side; the eight lines are two of these.
    using Quad = float __attribute__((vector_size(16)));

    void applyPreset(int preset);
    // Starts a ramp from the current gains to these, unless they are the targets already.
    void retarget(float dry, float wet);
    // Built twice, for processors with AVX2 and FMA and for the baseline; the loader picks one.
    // The dry and wet gains move by their steps every frame.
    VARNEL_DSP_CLONES void processFrames(float* interleaved, int frames, float dry, float dryStep, float wet, float wetStep);

    double m_sampleRate;
    std::atomic<int> m_preset{static_cast<int>(ReverbPreset::MediumHall)};
    std::atomic<float> m_mixPercent{0.0f};
    // Render thread only:
    int m_appliedPreset = -1;          // -1: the unit is bypassed and its lines are silent
    float m_dry = 1.0f, m_wet = 0.0f;  // the gains reached (wet as a share of the mix)
    float m_dryTarget = 1.0f, m_wetTarget = 0.0f;
    float m_dryStep = 0.0f, m_wetStep = 0.0f;
    int m_rampLeft = 0;                // frames until the targets are reached
    std::vector<float> m_lines;        // kLineCount rings of m_lineSize floats
    int m_lineSize = 1;                // a power of two
    std::array<int, kLineCount> m_delays{};
    Quad m_feedbackLow{}, m_feedbackHigh{}; // per-line gain for the preset's decay time
    Quad m_lowpassLow{}, m_lowpassHigh{};   // damping filter state
    float m_damping = 0.3f;
    std::vector<float> m_preDelay;     // stereo ring
    int m_preDelaySize = 1;            // frames, a power of two
    int m_preDelayFrames = 0;
    unsigned m_position = 0;           // frames written, shared by every ring
};

} // namespace varnel::audio
