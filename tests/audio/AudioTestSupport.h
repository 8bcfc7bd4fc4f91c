#pragma once

#include "platform/audio/NullOutput.h"
#include "playback/AudioPlayerEngine.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace varnel::test {

// Makes `fileName` in `folder` with ffmpeg from a lavfi source (e.g. "sine=frequency=440"),
// `seconds` long; `codecArguments` choose the encoding. Fails the test when ffmpeg fails.
QString makeAudio(const QString& folder, const QString& fileName, const QString& lavfiSource, double seconds,
                  const QStringList& codecArguments = {"-c:a", "pcm_f32le"}, int sampleRate = 44100, int channels = 2);

// A float WAV whose every sample holds its own frame index: value = (frame mod 65536) / 65536.
QString makeFrameIndexWav(const QString& folder, double seconds);
inline long long frameIndexOf(float sample) { return static_cast<long long>(sample * 65536.0f + 0.5f); }

// Level of stereo interleaved samples in dB relative to full scale (RMS of both channels).
double rmsDb(const float* interleaved, std::size_t frames);
// Frequency of the left channel by counting rising zero crossings.
double zeroCrossingFrequency(const float* interleaved, std::size_t frames, double sampleRate);

// An engine on a manual null output at 44.1 kHz with capture on; render() steps it in blocks,
// letting the decode threads fill their rings first and delivering queued callbacks after
// each block, so what a test renders is exact and repeatable.
class ManualEngine {
public:
    ManualEngine();
    AudioPlayerEngine& engine() { return *m_engine; }
    audio::NullOutput& output() { return *m_output; }
    AudioPlayerEngine* operator->() { return m_engine.get(); }

    // Renders `frames` frames in blocks of 512.
    void render(long long frames);
    void renderSeconds(double seconds) { render(static_cast<long long>(seconds * 44100.0)); }
    std::vector<float> takeCaptured();

private:
    audio::NullOutput* m_output = nullptr;
    std::unique_ptr<AudioPlayerEngine> m_engine;
};

} // namespace varnel::test
