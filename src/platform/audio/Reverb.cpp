#include "platform/audio/Reverb.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace varnel::audio {

namespace {

// Delay lengths in frames at 44.1 kHz for a room of scale 1; mutually prime so that echoes
// don't pile up.
constexpr std::array<int, Reverb::kLineCount> kLineTuning = {1021, 1123, 1237, 1361, 1493, 1627, 1777, 1931};
constexpr double kMaxRoomScale = 2.0;
constexpr double kMaxPreDelayMs = 40.0;
constexpr float kInputGain = 0.5f;
constexpr float kOutputGain = 0.3f;

struct PresetShape {
    double roomScale;   // delay lengths relative to the tuning above
    double decaySeconds; // time to fall by 60 dB
    float damping;      // high-frequency loss per pass, 0 … 1
    double preDelayMs;
};

// The factory presets by number: rooms are short and damped, halls long, the plate dense and
// bright, the cathedral the longest.
constexpr std::array<PresetShape, Reverb::kPresetCount> kPresets = {{
    {0.35, 0.4, 0.45f, 2.0},  // small room
    {0.55, 0.7, 0.40f, 5.0},  // medium room
    {0.80, 1.1, 0.35f, 10.0}, // large room
    {1.00, 1.8, 0.30f, 15.0}, // medium hall
    {1.30, 2.5, 0.25f, 20.0}, // large hall
    {0.45, 1.6, 0.10f, 0.0},  // plate
    {0.70, 1.2, 0.30f, 8.0},  // medium chamber
    {0.95, 1.6, 0.28f, 12.0}, // large chamber
    {1.80, 4.5, 0.20f, 30.0}, // cathedral
    {0.85, 1.0, 0.45f, 12.0}, // large room 2
    {1.05, 2.0, 0.35f, 18.0}, // medium hall 2
    {1.10, 2.0, 0.25f, 18.0}, // medium hall 3
    {1.40, 2.8, 0.30f, 25.0}, // large hall 2
}};

// The 8-point Hadamard transform scaled to keep energy: a lossless mix of the lines.
[[gnu::always_inline]] inline void hadamard(std::array<float, Reverb::kLineCount>& v)
{
    auto butterfly = [&v](std::size_t a, std::size_t b) {
        const float x = v[a];
        const float y = v[b];
        v[a] = x + y;
        v[b] = x - y;
    };
    butterfly(0, 1), butterfly(2, 3), butterfly(4, 5), butterfly(6, 7);
    butterfly(0, 2), butterfly(1, 3), butterfly(4, 6), butterfly(5, 7);
    butterfly(0, 4), butterfly(1, 5), butterfly(2, 6), butterfly(3, 7);
    constexpr float kScale = 0.35355339f; // 1 / sqrt(8)
    for (float& value : v)
        value *= kScale;
}

} // namespace

Reverb::Reverb(double sampleRate) : m_sampleRate(sampleRate)
{
    const double longest = kLineTuning.back() * kMaxRoomScale * sampleRate / 44100.0;
    m_lineSize = static_cast<int>(std::bit_ceil(static_cast<unsigned>(std::ceil(longest)) + 1));
    m_lines.assign(static_cast<std::size_t>(m_lineSize) * kLineCount, 0.0f);
    m_preDelaySize = static_cast<int>(std::bit_ceil(static_cast<unsigned>(std::ceil(kMaxPreDelayMs / 1000.0 * sampleRate)) + 1));
    m_preDelay.assign(static_cast<std::size_t>(m_preDelaySize) * 2, 0.0f);
}

void Reverb::loadFactoryPreset(int preset)
{
    if (preset >= 0 && preset < kPresetCount)
        m_preset.store(preset);
}

void Reverb::setWetDryMix(float percent)
{
    m_mixPercent.store(percent);
}

void Reverb::applyPreset(int preset)
{
    const PresetShape& shape = kPresets[static_cast<std::size_t>(preset)];
    const double rateScale = m_sampleRate / 44100.0;
    for (int line = 0; line < kLineCount; ++line) {
        const int delay = std::clamp(static_cast<int>(kLineTuning[static_cast<std::size_t>(line)] * shape.roomScale * rateScale), 1, m_lineSize - 1);
        m_delays[static_cast<std::size_t>(line)] = delay;
        // Each pass through a line of d frames loses 60 dB × d / (decay time in frames).
        m_feedback[line] = static_cast<float>(std::pow(10.0, -3.0 * delay / (shape.decaySeconds * m_sampleRate)));
    }
    m_damping = shape.damping;
    m_preDelayFrames = std::clamp(static_cast<int>(shape.preDelayMs / 1000.0 * m_sampleRate), 0, m_preDelaySize - 1);
    m_lowpass = {};
    std::fill(m_lines.begin(), m_lines.end(), 0.0f);
    std::fill(m_preDelay.begin(), m_preDelay.end(), 0.0f);
}

void Reverb::process(float* interleaved, int frames)
{
    const float mix = std::clamp(m_mixPercent.load(std::memory_order_relaxed), 0.0f, 100.0f) / 100.0f;
    if (mix <= 0.0f) {
        m_appliedPreset = -1; // the tail is dropped; the next use starts from silence
        return;
    }
    const int preset = m_preset.load(std::memory_order_relaxed);
    if (preset != m_appliedPreset) {
        applyPreset(preset);
        m_appliedPreset = preset;
    }
    const float dryGain = 1.0f - mix;
    const float wetGain = mix * kOutputGain;
    const float keep = m_damping;
    const float pass = 1.0f - m_damping;
    const unsigned lineMask = static_cast<unsigned>(m_lineSize) - 1;
    const unsigned preMask = static_cast<unsigned>(m_preDelaySize) - 1;
    // Left feeds lines 0–3, right lines 4–7; the outputs take every line with signs that make
    // them uncorrelated.
    constexpr std::array<float, kLineCount> kLeftOut = {1, -1, 1, -1, 1, -1, 1, -1};
    constexpr std::array<float, kLineCount> kRightOut = {1, 1, -1, -1, 1, 1, -1, -1};
    float* lines = m_lines.data();
    const auto lineSize = static_cast<unsigned>(m_lineSize);
    Lines lowpass = m_lowpass;
    const Lines gains = m_feedback;
    std::array<unsigned, kLineCount> delays;
    for (std::size_t line = 0; line < kLineCount; ++line)
        delays[line] = static_cast<unsigned>(m_delays[line]);
    float* preDelay = m_preDelay.data();
    const auto preDelayFrames = static_cast<unsigned>(m_preDelayFrames);
    unsigned position = m_position;
    for (int frame = 0; frame < frames; ++frame, ++position) {
        const float dryLeft = interleaved[frame * 2];
        const float dryRight = interleaved[frame * 2 + 1];
        float inLeft = dryLeft;
        float inRight = dryRight;
        if (preDelayFrames > 0) {
            const unsigned write = (position & preMask) * 2;
            const unsigned read = ((position - preDelayFrames) & preMask) * 2;
            preDelay[write] = dryLeft;
            preDelay[write + 1] = dryRight;
            inLeft = preDelay[read];
            inRight = preDelay[read + 1];
        }
        Lines feedback;
        float wetLeft = 0.0f;
        float wetRight = 0.0f;
#pragma GCC unroll 8
        for (std::size_t line = 0; line < kLineCount; ++line) {
            const float out = lines[line * lineSize + ((position - delays[line]) & lineMask)];
            wetLeft += out * kLeftOut[line];
            wetRight += out * kRightOut[line];
            lowpass[line] = out * pass + lowpass[line] * keep;
            feedback[line] = lowpass[line] * gains[line];
        }
        hadamard(feedback);
        const unsigned write = position & lineMask;
#pragma GCC unroll 8
        for (std::size_t line = 0; line < kLineCount; ++line)
            lines[line * lineSize + write] = feedback[line] + (line < kLineCount / 2 ? inLeft : inRight) * kInputGain;
        interleaved[frame * 2] = dryLeft * dryGain + wetLeft * wetGain;
        interleaved[frame * 2 + 1] = dryRight * dryGain + wetRight * wetGain;
    }
    m_position = position;
    m_lowpass = lowpass;
}

} // namespace varnel::audio
