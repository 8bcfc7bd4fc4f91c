#pragma once

#include "platform/audio/AudioFormat.h"

#include <functional>
#include <memory>

namespace varnel::audio {

// What an output pulls its samples from. render() runs on the output's render thread and must
// not lock, allocate or wait.
class RenderSource {
public:
    virtual ~RenderSource() = default;
    virtual void render(float* interleaved, int frames) = 0;
};

// Where the graph's samples go: the sound server, a null sink with its own clock, or a file.
//
// Threads: start(), stop() and the handler setter on the main thread. The configuration handler
// is called on the output's own thread when the stream was moved to another device, suspended
// or failed; the caller hands it to its own thread.
class Output {
public:
    virtual ~Output() = default;

    // The stereo float format the graph renders in.
    virtual AudioFormat format() const = 0;
    // Starts pulling from `source`. A failure is returned, never taken for a start.
    virtual bool start(RenderSource& source, AudioError* error = nullptr) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    void setConfigurationChangedHandler(std::function<void()> handler) { m_configurationChanged = std::move(handler); }

    // The sound server's output (PulseAudio or PipeWire through libpulse) at `sampleRate`; the
    // server resamples to the device when their rates differ.
    static std::unique_ptr<Output> makeSystemOutput(double sampleRate = 44100.0);

protected:
    void notifyConfigurationChanged()
    {
        if (m_configurationChanged)
            m_configurationChanged();
    }

private:
    std::function<void()> m_configurationChanged;
};

} // namespace varnel::audio
