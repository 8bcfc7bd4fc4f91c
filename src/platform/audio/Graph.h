#pragma once

#include "platform/audio/Equalizer.h"
#include "platform/audio/Output.h"
#include "platform/audio/PlayerNode.h"
#include "platform/audio/Reverb.h"
#include "platform/audio/TimePitch.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace varnel::audio {

// The music graph, one fixed chain pulled by the output's render thread:
//   player 0 → gain 0 ┐
//                      ├ summing mixer → equaliser → time-pitch → reverb → main mixer → output
//   player 1 → gain 1 ┘
// Every node runs at the output's format (stereo float). Gains and the main volume are
// atomics; a change is ramped across one block so fades do not click.
//
// Threads: everything but render() on the main thread; render() on the output's thread only.
class Graph : public RenderSource {
public:
    explicit Graph(std::unique_ptr<Output> output);
    ~Graph() override;

    AudioFormat format() const { return m_format; }
    PlayerNode& player(int index) { return *m_players[index]; }
    void setGain(int index, float gain) { m_gains[index].store(gain); }
    float gain(int index) const { return m_gains[index].load(); }
    Equalizer& equalizer() { return m_equalizer; }
    TimePitch& timePitch() { return m_timePitch; }
    Reverb& reverb() { return m_reverb; }
    void setMainVolume(float volume) { m_mainVolume.store(volume); }
    float mainVolume() const { return m_mainVolume.load(); }

    // Starts the output if it is not running; a failure is returned as an output error.
    bool start(AudioError* error = nullptr);
    bool isRunning() const { return m_output->isRunning(); }
    void stopOutput() { m_output->stop(); }
    Output& output() { return *m_output; }

    // Render thread.
    void render(float* interleaved, int frames) override;

private:
    void renderSource(float* interleaved, int frames);
    void renderBlock(float* interleaved, int frames);

    std::unique_ptr<Output> m_output;
    AudioFormat m_format;
    std::array<std::unique_ptr<PlayerNode>, 2> m_players;
    std::array<std::atomic<float>, 2> m_gains{};
    std::atomic<float> m_mainVolume{1.0f};
    Equalizer m_equalizer;
    TimePitch m_timePitch;
    Reverb m_reverb;
    // Render thread only:
    std::array<float, 2> m_appliedGains{};
    float m_appliedVolume = 1.0f;
    std::vector<float> m_sourceBlock;
};

} // namespace varnel::audio
