#pragma once

#include "platform/audio/Output.h"

#include <atomic>
#include <thread>
#include <vector>

namespace varnel::audio {

// An output with no device. In clock mode a thread ("audio-null") renders one block per block
// duration of the monotonic clock, as a sound card would; in manual mode nothing renders until
// step() is called, on the caller's thread, which tests use to render exactly what they want.
// Captured frames can be kept for inspection (manual mode).
class NullOutput : public Output {
public:
    enum class Mode { Clock, Manual };

    explicit NullOutput(Mode mode, double sampleRate = 44100.0, int blockFrames = 512);
    ~NullOutput() override;

    AudioFormat format() const override { return m_format; }
    bool start(RenderSource& source, AudioError* error = nullptr) override;
    void stop() override;
    bool isRunning() const override { return m_running.load(); }

    // Manual mode, running: renders `frames` frames now. With capture on, they are appended to
    // captured().
    void step(int frames);
    void setCapture(bool capture) { m_capture = capture; }
    const std::vector<float>& captured() const { return m_captured; }
    void clearCaptured() { m_captured.clear(); }
    // Test hooks: make the next start() fail, or act as if the stream was moved.
    void failNextStart(const QString& message) { m_failMessage = message; }
    void simulateConfigurationChange() { notifyConfigurationChanged(); }
    // Frames rendered since start.
    long long renderedFrames() const { return m_renderedFrames.load(); }

private:
    void runClock();

    AudioFormat m_format;
    Mode m_mode;
    int m_blockFrames;
    RenderSource* m_source = nullptr;
    std::atomic<bool> m_running{false};
    std::atomic<long long> m_renderedFrames{0};
    std::thread m_thread;
    std::vector<float> m_block;
    bool m_capture = false;
    std::vector<float> m_captured;
    QString m_failMessage;
};

} // namespace varnel::audio
