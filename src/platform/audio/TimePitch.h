#pragma once

#include <atomic>
#include <memory>

namespace varnel::audio {

// Speed and pitch on SoundTouch: `rate` changes the tempo without the pitch, `pitchCents`
// the pitch without the tempo. At rate 1 and 0 cents the unit is bypassed and costs nothing.
//
// Threads: setters and getters on the main thread; the rest on the render thread. The
// SoundTouch buffers are sized for the extreme settings when the unit is made, so a change of
// setting on the render thread does not allocate.
class TimePitch {
public:
    TimePitch(double sampleRate, int channelCount);
    ~TimePitch();

    void setRate(float rate);
    void setPitchCents(float cents);
    float rate() const { return m_rate.load(); }
    float pitchCents() const { return m_pitchCents.load(); }
    bool isBypassed() const { return m_rate.load() == 1.0f && m_pitchCents.load() == 0.0f; }

    // Render thread. Call applySettings() once per block, then feed input with putFrames()
    // until availableFrames() covers the request and take it with takeFrames().
    // applySettings() returns whether the unit is bypassed for this block.
    bool applySettings();
    void putFrames(const float* interleaved, int frames);
    int availableFrames() const;
    int takeFrames(float* interleaved, int frames);
    void clear();

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
    std::atomic<float> m_rate{1.0f};
    std::atomic<float> m_pitchCents{0.0f};
    // Render thread only:
    float m_appliedRate = 1.0f;
    float m_appliedPitchCents = 0.0f;
    bool m_wasBypassed = true;
};

} // namespace varnel::audio
