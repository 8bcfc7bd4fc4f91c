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

using Quad = float __attribute__((vector_size(16)));

// The 4-point Hadamard transform of one quad (unscaled).
[[gnu::always_inline]] inline Quad hadamard4(Quad v)
{
    v = __builtin_shufflevector(v, v, 1, 0, 3, 2) + v * Quad{1, -1, 1, -1};
    return __builtin_shufflevector(v, v, 2, 3, 0, 1) + v * Quad{1, 1, -1, -1};
}

// Sum of a quad's four values.
[[gnu::always_inline]] inline float sum(Quad v)
{
    v += __builtin_shufflevector(v, v, 2, 3, 0, 1);
    v += __builtin_shufflevector(v, v, 1, 0, 3, 2);
    return v[0];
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
        const auto gain = static_cast<float>(std::pow(10.0, -3.0 * delay / (shape.decaySeconds * m_sampleRate)));
        if (line < kLineCount / 2)
            m_feedbackLow[line] = gain;
        else
            m_feedbackHigh[line - kLineCount / 2] = gain;
    }
    m_damping = shape.damping;
    m_preDelayFrames = std::clamp(static_cast<int>(shape.preDelayMs / 1000.0 * m_sampleRate), 0, m_preDelaySize - 1);
    m_lowpassLow = m_lowpassHigh = Quad{};
    std::fill(m_lines.begin(), m_lines.end(), 0.0f);
    std::fill(m_preDelay.begin(), m_preDelay.end(), 0.0f);
}

void Reverb::retarget(float dry, float wet)
{
    if (dry == m_dryTarget && wet == m_wetTarget)
        return;
    m_dryTarget = dry;
    m_wetTarget = wet;
    m_dryStep = (dry - m_dry) / static_cast<float>(kRampFrames);
    m_wetStep = (wet - m_wet) / static_cast<float>(kRampFrames);
    m_rampLeft = kRampFrames;
}

void Reverb::process(float* interleaved, int frames)
{
    const float mix = std::clamp(m_mixPercent.load(std::memory_order_relaxed), 0.0f, 100.0f) / 100.0f;
    const int preset = m_preset.load(std::memory_order_relaxed);
    if (m_appliedPreset < 0) {
        if (mix <= 0.0f)
            return;
        applyPreset(preset); // from silence: the wet signal ramps in from nothing
        m_appliedPreset = preset;
    }
    // A new preset waits until the old tail has faded out.
    bool switching = preset != m_appliedPreset;
    retarget(1.0f - mix, switching ? 0.0f : mix);
    int done = 0;
    while (done < frames) {
        if (m_rampLeft == 0) {
            if (switching) {
                // The old tail has faded out: the new room starts silent and fades in.
                applyPreset(preset);
                m_appliedPreset = preset;
                switching = false;
                retarget(1.0f - mix, mix);
            }
            if (mix <= 0.0f) {
                // Faded out: bypassed from here, and the tail is dropped.
                m_appliedPreset = -1;
                return;
            }
        }
        const bool ramping = m_rampLeft > 0;
        const int run = ramping ? std::min(frames - done, m_rampLeft) : frames - done;
        const float dryStep = ramping ? m_dryStep : 0.0f;
        const float wetStep = ramping ? m_wetStep : 0.0f;
        processFrames(interleaved + static_cast<std::ptrdiff_t>(done) * 2, run, m_dry, dryStep, m_wet, wetStep);
        done += run;
        if (ramping) {
            m_rampLeft -= run;
            m_dry = m_rampLeft > 0 ? m_dry + dryStep * static_cast<float>(run) : m_dryTarget;
            m_wet = m_rampLeft > 0 ? m_wet + wetStep * static_cast<float>(run) : m_wetTarget;
        }
    }
}

void Reverb::processFrames(float* interleaved, int frames, float dry, float dryStep, float wet, float wetStep)
{
    const unsigned lineMask = static_cast<unsigned>(m_lineSize) - 1;
    const unsigned preMask = static_cast<unsigned>(m_preDelaySize) - 1;
    // Left feeds lines 0–3, right lines 4–7; the outputs take every line with signs that make
    // them uncorrelated. The eight lines are mixed by the 8-point Hadamard transform scaled
    // by 1/√8, which keeps the energy of the network.
    const Quad leftOut = {1, -1, 1, -1};
    const Quad rightOutLow = {1, 1, -1, -1};
    const Quad rightOutHigh = {-1, -1, 1, 1};
    const float mixScale = 0.35355339f;
    const Quad pass = Quad{1, 1, 1, 1} * (1.0f - m_damping);
    const Quad keep = Quad{1, 1, 1, 1} * m_damping;
    const Quad gainLow = m_feedbackLow * mixScale;
    const Quad gainHigh = m_feedbackHigh * mixScale;
    Quad lowpassLow = m_lowpassLow;
    Quad lowpassHigh = m_lowpassHigh;
    float* lines = m_lines.data();
    const auto lineSize = static_cast<unsigned>(m_lineSize);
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
        auto tap = [&](unsigned line) { return lines[line * lineSize + ((position - delays[line]) & lineMask)]; };
        const Quad outLow = {tap(0), tap(1), tap(2), tap(3)};
        const Quad outHigh = {tap(4), tap(5), tap(6), tap(7)};
        const float wetLeft = sum((outLow + outHigh) * leftOut);
        const float wetRight = sum(outLow * rightOutLow + outHigh * rightOutHigh);

        lowpassLow = outLow * pass + lowpassLow * keep;
        lowpassHigh = outHigh * pass + lowpassHigh * keep;
        const Quad low = hadamard4(lowpassLow * gainLow);
        const Quad high = hadamard4(lowpassHigh * gainHigh);
        const Quad feedbackLow = low + high + inLeft * kInputGain;
        const Quad feedbackHigh = low - high + inRight * kInputGain;
        const unsigned write = position & lineMask;
        for (unsigned line = 0; line < kLineCount / 2; ++line) {
            lines[line * lineSize + write] = feedbackLow[line];
            lines[(line + kLineCount / 2) * lineSize + write] = feedbackHigh[line];
        }
        const auto step = static_cast<float>(frame + 1);
        const float dryGain = dry + dryStep * step;
        const float wetGain = (wet + wetStep * step) * kOutputGain;
        interleaved[frame * 2] = dryLeft * dryGain + wetLeft * wetGain;
        interleaved[frame * 2 + 1] = dryRight * dryGain + wetRight * wetGain;
    }
    m_lowpassLow = lowpassLow;
    m_lowpassHigh = lowpassHigh;
    m_position = position;
}

} // namespace varnel::audio
