#pragma once

#include "platform/audio/Output.h"

#include <atomic>

namespace varnel::audio {

// The sound server's output through libpulse's asynchronous API (PulseAudio, or PipeWire's
// pulse server). A threaded main loop ("audio-pulse" inside libpulse) asks for data through
// the stream's write callback, which renders straight into the server's buffer. A stream that
// is moved to another device, suspended or fails raises the configuration handler; a failed
// stream also stops counting as running, so the owner's start() builds a new one.
class PulseOutput : public Output {
public:
    explicit PulseOutput(double sampleRate);
    ~PulseOutput() override;

    AudioFormat format() const override { return m_format; }
    bool start(RenderSource& source, AudioError* error = nullptr) override;
    void stop() override;
    bool isRunning() const override { return m_running.load(); }

private:
    struct Connection;
    static void onContextState(void* context, void* self);
    static void onStreamState(void* stream, void* self);
    static void onWrite(void* stream, std::size_t bytes, void* self);
    static void onMoved(void* stream, void* self);
    static void onSuspended(void* stream, void* self);
    void lostStream();

    AudioFormat m_format;
    RenderSource* m_source = nullptr;
    Connection* m_connection = nullptr;
    std::atomic<bool> m_running{false};
};

} // namespace varnel::audio
