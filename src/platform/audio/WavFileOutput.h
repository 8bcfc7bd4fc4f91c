#pragma once

#include "platform/audio/Output.h"

#include <memory>
#include <vector>

namespace varnel::audio {

// Renders the graph into a 32-bit float WAV file as fast as asked: nothing renders until
// renderFrames() is called, on the caller's thread. For tests and offline benchmarks.
class WavFileOutput : public Output {
public:
    WavFileOutput(QString path, double sampleRate = 44100.0, int blockFrames = 1024);
    ~WavFileOutput() override;

    AudioFormat format() const override { return m_format; }
    bool start(RenderSource& source, AudioError* error = nullptr) override;
    void stop() override; // closes the file
    bool isRunning() const override { return m_file != nullptr; }

    // Renders `frames` frames and appends them to the file.
    bool renderFrames(long long frames);

private:
    struct File;
    QString m_path;
    AudioFormat m_format;
    int m_blockFrames;
    RenderSource* m_source = nullptr;
    std::unique_ptr<File> m_file;
    std::vector<float> m_block;
};

} // namespace varnel::audio
