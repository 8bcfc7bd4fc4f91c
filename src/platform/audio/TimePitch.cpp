#include "platform/audio/TimePitch.h"

#include <soundtouch/SoundTouch.h>

#include <vector>

namespace varnel::audio {

struct TimePitch::Engine {
    soundtouch::SoundTouch touch;
    int channels = 2;
};

TimePitch::TimePitch(double sampleRate, int channelCount) : m_engine(std::make_unique<Engine>())
{
    m_engine->channels = channelCount;
    soundtouch::SoundTouch& touch = m_engine->touch;
    touch.setSampleRate(static_cast<unsigned>(sampleRate));
    touch.setChannels(static_cast<unsigned>(channelCount));
    // Quick seek keeps the cost near that of a plain WSOLA stretch.
    touch.setSetting(SETTING_USE_QUICKSEEK, 0);
    // Run the extremes once so SoundTouch's buffers reach their largest size here, on the
    // constructing thread, and never grow later on the render thread.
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

TimePitch::~TimePitch() = default;

void TimePitch::setRate(float rate)
{
    m_rate.store(rate);
}

void TimePitch::setPitchCents(float cents)
{
    m_pitchCents.store(cents);
}

bool TimePitch::applySettings()
{
    const float rate = m_rate.load(std::memory_order_relaxed);
    const float cents = m_pitchCents.load(std::memory_order_relaxed);
    const bool bypassed = rate == 1.0f && cents == 0.0f;
    if (bypassed) {
        if (!m_wasBypassed)
            m_engine->touch.clear();
        m_wasBypassed = true;
        return true;
    }
    m_wasBypassed = false;
    if (rate != m_appliedRate) {
        m_engine->touch.setTempo(rate);
        m_appliedRate = rate;
    }
    if (cents != m_appliedPitchCents) {
        m_engine->touch.setPitchSemiTones(cents / 100.0f);
        m_appliedPitchCents = cents;
    }
    return false;
}

void TimePitch::putFrames(const float* interleaved, int frames)
{
    m_engine->touch.putSamples(interleaved, static_cast<unsigned>(frames));
}

int TimePitch::availableFrames() const
{
    return static_cast<int>(m_engine->touch.numSamples());
}

int TimePitch::takeFrames(float* interleaved, int frames)
{
    return static_cast<int>(m_engine->touch.receiveSamples(interleaved, static_cast<unsigned>(frames)));
}

void TimePitch::clear()
{
    m_engine->touch.clear();
}

} // namespace varnel::audio
