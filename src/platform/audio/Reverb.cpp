#include "platform/audio/Reverb.h"

#include <algorithm>
#include <cmath>

namespace varnel::audio {

namespace {

// Delay lengths in frames at 44.1 kHz for a room of scale 1 (mutually prime, so the echoes
// don't pile up), and the extra length of the right channel.
constexpr std::array<int, 8> kCombTuning = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, 4> kAllpassTuning = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr double kMaxRoomScale = 2.0;
constexpr double kMaxPreDelayMs = 40.0;
constexpr float kInputGain = 0.015f;
constexpr float kAllpassFeedback = 0.5f;

struct PresetShape {
    double roomScale;  // delay lengths relative to the tuning above
    float feedback;    // comb feedback: decay time
    float damping;     // high-frequency loss per pass, 0 … 1
    double preDelayMs;
    float wetGain;
};

// The factory presets by number: rooms are short and damped, halls long, the plate dense and
// bright, the cathedral the longest.
constexpr std::array<PresetShape, Reverb::kPresetCount> kPresets = {{
    {0.35, 0.70f, 0.45f, 2.0, 3.0f},   // small room
    {0.55, 0.76f, 0.40f, 5.0, 3.0f},   // medium room
    {0.80, 0.82f, 0.35f, 10.0, 3.0f},  // large room
    {1.00, 0.86f, 0.30f, 15.0, 2.8f},  // medium hall
    {1.30, 0.90f, 0.25f, 20.0, 2.6f},  // large hall
    {0.45, 0.88f, 0.10f, 0.0, 2.8f},   // plate
    {0.70, 0.84f, 0.30f, 8.0, 3.0f},   // medium chamber
    {0.95, 0.87f, 0.28f, 12.0, 2.8f},  // large chamber
    {1.80, 0.94f, 0.20f, 30.0, 2.2f},  // cathedral
    {0.85, 0.83f, 0.45f, 12.0, 3.0f},  // large room 2
    {1.05, 0.87f, 0.35f, 18.0, 2.8f},  // medium hall 2
    {1.10, 0.875f, 0.25f, 18.0, 2.8f}, // medium hall 3
    {1.40, 0.91f, 0.30f, 25.0, 2.5f},  // large hall 2
}};

} // namespace

Reverb::Reverb(double sampleRate) : m_sampleRate(sampleRate)
{
    const double rateScale = sampleRate / 44100.0;
    auto allocate = [&](Line& line, int tuning) {
        line.buffer.assign(static_cast<std::size_t>(std::ceil((tuning + kStereoSpread) * kMaxRoomScale * rateScale)) + 1, 0.0f);
    };
    for (int channel = 0; channel < 2; ++channel) {
        for (std::size_t i = 0; i < kCombTuning.size(); ++i)
            allocate(m_combs[channel][i], kCombTuning[i]);
        for (std::size_t i = 0; i < kAllpassTuning.size(); ++i)
            allocate(m_allpasses[channel][i], kAllpassTuning[i]);
        m_preDelay[channel].buffer.assign(static_cast<std::size_t>(std::ceil(kMaxPreDelayMs / 1000.0 * sampleRate)) + 1, 0.0f);
    }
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
    m_feedback = shape.feedback;
    m_damping = shape.damping;
    m_wetGain = shape.wetGain;
    auto reshape = [&](Line& line, double frames) {
        line.length = std::clamp(static_cast<int>(frames), 1, static_cast<int>(line.buffer.size()));
        line.index = 0;
        line.store = 0.0f;
        std::fill(line.buffer.begin(), line.buffer.end(), 0.0f);
    };
    for (int channel = 0; channel < 2; ++channel) {
        const int spread = channel == 0 ? 0 : kStereoSpread;
        for (std::size_t i = 0; i < kCombTuning.size(); ++i)
            reshape(m_combs[channel][i], (kCombTuning[i] + spread) * shape.roomScale * rateScale);
        for (std::size_t i = 0; i < kAllpassTuning.size(); ++i)
            reshape(m_allpasses[channel][i], (kAllpassTuning[i] + spread) * std::min(shape.roomScale, 1.0) * rateScale);
        reshape(m_preDelay[channel], shape.preDelayMs / 1000.0 * m_sampleRate);
    }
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
    const float wetGain = mix * m_wetGain;
    const float damp1 = m_damping;
    const float damp2 = 1.0f - m_damping;
    for (int channel = 0; channel < 2; ++channel) {
        auto& combs = m_combs[channel];
        auto& allpasses = m_allpasses[channel];
        Line& preDelay = m_preDelay[channel];
        float* sample = interleaved + channel;
        for (int i = 0; i < frames; ++i, sample += 2) {
            const float dry = *sample;
            // Pre-delay (a length of 1 is no delay).
            float input = dry * kInputGain;
            if (preDelay.length > 1) {
                const float delayed = preDelay.buffer[static_cast<std::size_t>(preDelay.index)];
                preDelay.buffer[static_cast<std::size_t>(preDelay.index)] = input;
                preDelay.index = preDelay.index + 1 == preDelay.length ? 0 : preDelay.index + 1;
                input = delayed;
            }
            float wet = 0.0f;
            for (Line& comb : combs) {
                float& slot = comb.buffer[static_cast<std::size_t>(comb.index)];
                const float output = slot;
                comb.store = output * damp2 + comb.store * damp1;
                slot = input + comb.store * m_feedback;
                comb.index = comb.index + 1 == comb.length ? 0 : comb.index + 1;
                wet += output;
            }
            for (Line& allpass : allpasses) {
                float& slot = allpass.buffer[static_cast<std::size_t>(allpass.index)];
                const float buffered = slot;
                slot = wet + buffered * kAllpassFeedback;
                wet = buffered - wet;
                allpass.index = allpass.index + 1 == allpass.length ? 0 : allpass.index + 1;
            }
            *sample = dry * dryGain + wet * wetGain;
        }
    }
}

} // namespace varnel::audio
