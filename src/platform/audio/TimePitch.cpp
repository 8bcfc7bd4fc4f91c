#include "platform/audio/TimePitch.h"

#include "platform/audio/AudioFormat.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace varnel::audio {

struct TimePitch::Engine {
    soundtouch::SoundTouch touch;
    float appliedRate = 1.0f;
};

namespace {

// Runs the extremes once so SoundTouch's buffers reach their largest size here, on the
// constructing thread, and never grow later on the render thread.
void prepareEngine(soundtouch::SoundTouch& touch, double sampleRate, int channelCount)
{
    touch.setSampleRate(static_cast<unsigned>(sampleRate));
    touch.setChannels(static_cast<unsigned>(channelCount));
    // Quick seek keeps the cost near that of a plain WSOLA stretch.
    touch.setSetting(SETTING_USE_QUICKSEEK, 0);
    const std::vector<float> silence(static_cast<std::size_t>(8192 * channelCount), 0.0f);
    std::vector<float> sink(silence.size());
    for (const auto& [tempo, semitones] : {std::pair{0.5, 12.0}, std::pair{2.0, -12.0}, std::pair{0.5, -12.0}, std::pair{2.0, 12.0}}) {
        touch.setTempo(tempo);
        touch.setPitchSemiTones(semitones);
        for (int round = 0; round < 4; ++round) {
            touch.putSamples(silence.data(), 8192);
            while (touch.receiveSamples(sink.data(), 8192) > 0) {
            }
        }
    }
    touch.clear();
    touch.setTempo(1.0);
    touch.setPitchSemiTones(0.0);
}

} // namespace

TimePitch::TimePitch(double sampleRate, int channelCount)
    : m_channelCount(channelCount), m_outgoingBlock(static_cast<std::size_t>(kMaxRenderFrames * channelCount))
{
    for (std::unique_ptr<Engine>& engine : m_engines) {
        engine = std::make_unique<Engine>();
        prepareEngine(engine->touch, sampleRate, channelCount);
    }
    m_active = m_engines[0].get();
    m_spare = m_engines[1].get();
}

TimePitch::~TimePitch() = default;

void TimePitch::setRate(float rate)
{
    m_rate.store(rate);
}

TimePitch::Engine* TimePitch::takeSpare()
{
    if (Engine* spare = std::exchange(m_spare, nullptr))
        return spare;
    // An offer the render thread has not taken yet comes back as it is.
    if (Engine* offered = m_offered.exchange(nullptr, std::memory_order_acq_rel))
        return offered;
    // Otherwise it took the offer and hands back the instance it left by the end of the
    // block it is rendering.
    for (;;) {
        if (Engine* returned = m_returned.exchange(nullptr, std::memory_order_acquire))
            return returned;
        std::this_thread::yield();
    }
}

void TimePitch::setPitchCents(float cents)
{
    if (cents == m_pitchCents.load())
        return;
    Engine* engine = takeSpare();
    engine->touch.clear();
    const float rate = m_rate.load();
    engine->touch.setTempo(rate);
    engine->appliedRate = rate;
    engine->touch.setPitchSemiTones(cents / 100.0f); // allocates: the reason for this dance
    m_pitchCents.store(cents);
    m_offered.store(engine, std::memory_order_release);
}

bool TimePitch::applySettings()
{
    const float rate = m_rate.load(std::memory_order_relaxed);
    const float cents = m_pitchCents.load(std::memory_order_relaxed);
    const bool bypassed = rate == 1.0f && cents == 0.0f;
    if (Engine* offered = m_offered.exchange(nullptr, std::memory_order_acq_rel)) {
        if (m_wasBypassed || bypassed)
            m_returned.store(m_active, std::memory_order_release); // nothing sounds through it
        else
            m_outgoing = m_active;
        m_active = offered;
    }
    if (bypassed) {
        if (!m_wasBypassed)
            m_active->touch.clear();
        m_wasBypassed = true;
        return true;
    }
    m_wasBypassed = false;
    for (Engine* engine : {m_active, m_outgoing}) {
        if (engine && engine->appliedRate != rate) {
            engine->touch.setTempo(rate);
            engine->appliedRate = rate;
        }
    }
    return false;
}

void TimePitch::putFrames(const float* interleaved, int frames)
{
    m_active->touch.putSamples(interleaved, static_cast<unsigned>(frames));
    if (m_outgoing)
        m_outgoing->touch.putSamples(interleaved, static_cast<unsigned>(frames));
}

int TimePitch::availableFrames() const
{
    const auto available = static_cast<int>(m_active->touch.numSamples());
    return m_outgoing ? std::min(available, static_cast<int>(m_outgoing->touch.numSamples())) : available;
}

int TimePitch::takeFrames(float* interleaved, int frames)
{
    frames = std::min(frames, kMaxRenderFrames);
    const auto taken = static_cast<int>(m_active->touch.receiveSamples(interleaved, static_cast<unsigned>(frames)));
    if (!m_outgoing)
        return taken;
    // The switch of pitch: the old instance fades out across this block as the new one fades in.
    const auto old = static_cast<int>(m_outgoing->touch.receiveSamples(m_outgoingBlock.data(), static_cast<unsigned>(taken)));
    const int channels = m_channelCount;
    for (int frame = 0; frame < taken; ++frame) {
        const float in = static_cast<float>(frame + 1) / static_cast<float>(taken);
        for (int channel = 0; channel < channels; ++channel) {
            const std::size_t i = static_cast<std::size_t>(frame * channels + channel);
            const float fading = frame < old ? m_outgoingBlock[i] : 0.0f;
            interleaved[i] = interleaved[i] * in + fading * (1.0f - in);
        }
    }
    m_outgoing->touch.clear();
    m_returned.store(std::exchange(m_outgoing, nullptr), std::memory_order_release);
    return taken;
}

} // namespace varnel::audio
