#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace varnel::audio {

// Speed and pitch on SoundTouch: `rate` changes the tempo without the pitch, `pitchCents`
// the pitch without the tempo. At rate 1 and 0 cents the unit is bypassed and costs nothing.
//
// Threads: setters and getters on the main thread; the rest on the render thread, which never
// allocates here. SoundTouch's buffers are sized for the extreme settings when the unit is
// made. A tempo change is applied in place on the render thread; a pitch change redesigns
// SoundTouch's anti-alias filter, which allocates, so it is made on the main thread on a
// second SoundTouch that the render thread then takes over, crossfading from the first across
// one block. The two instances pass between the threads through atomic pointers; a pitch
// change that comes while the render thread is in the middle of a switch waits for the end of
// that block, never longer.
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
    // until availableFrames() covers the request and take it with takeFrames() (at most
    // kMaxRenderFrames). applySettings() returns whether the unit is bypassed for this block.
    bool applySettings();
    void putFrames(const float* interleaved, int frames);
    int availableFrames() const;
    int takeFrames(float* interleaved, int frames);

private:
    struct Engine;

    // Main thread: the instance the render thread is not using, waiting for it to hand one
    // back when it is in the middle of a switch.
    Engine* takeSpare();

    int m_channelCount;
    std::array<std::unique_ptr<Engine>, 2> m_engines;
    std::atomic<float> m_rate{1.0f};
    std::atomic<float> m_pitchCents{0.0f};
    // Main → render: a re-pitched instance to switch to. Render → main: the instance it left.
    std::atomic<Engine*> m_offered{nullptr};
    std::atomic<Engine*> m_returned{nullptr};
    // Main thread only: the instance neither offered nor in use.
    Engine* m_spare = nullptr;
    // Render thread only:
    Engine* m_active = nullptr;
    Engine* m_outgoing = nullptr; // the instance being faded out in this block
    std::vector<float> m_outgoingBlock;
    bool m_wasBypassed = true;
};

} // namespace varnel::audio
