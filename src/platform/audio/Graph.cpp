#include "platform/audio/Graph.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace varnel::audio {

namespace {
// Frames the time-pitch unit is fed at a time when it needs more input.
constexpr int kTimePitchFeedFrames = 256;

// How long a graph's end waits for a decode thread to leave its read.
constexpr std::chrono::milliseconds kDecodeEndBound{1000};

// Nodes left with a decode thread that can't end yet, kept for the rest of the process.
void abandon(std::unique_ptr<PlayerNode> node)
{
    static std::mutex mutex;
    static auto* nodes = new std::vector<std::unique_ptr<PlayerNode>>();
    std::lock_guard lock(mutex);
    nodes->push_back(std::move(node));
}

// Reverb and filter tails decay into denormal floats, which are slow on x86; flush them to 0.
void flushDenormals()
{
#if defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
}
} // namespace

Graph::Graph(std::unique_ptr<Output> output)
    : m_output(std::move(output)), m_format(m_output->format()), m_equalizer(m_format.sampleRate),
      m_timePitch(m_format.sampleRate, 2), m_reverb(m_format.sampleRate),
      m_sourceBlock(static_cast<std::size_t>(kMaxRenderFrames) * 2)
{
    for (int i = 0; i < 2; ++i) {
        m_players[i] = std::make_unique<PlayerNode>(m_format.sampleRate);
        m_gains[i].store(1.0f);
        m_appliedGains[i] = 1.0f;
    }
}

Graph::~Graph()
{
    // The output's thread calls render(); it must end before the nodes go.
    m_output->stop();
    for (std::unique_ptr<PlayerNode>& player : m_players) {
        // A node whose decode thread is held in a read by a disk that stopped answering is left
        // with its thread, reachable for the rest of the process: neither the owner's end nor
        // the quit waits for that disk.
        if (!player->endDecoding(kDecodeEndBound))
            abandon(std::move(player));
    }
}

bool Graph::start(AudioError* error)
{
    if (m_output->isRunning() || m_output->start(*this, error))
        return true;
    if (error)
        error->source = AudioError::Source::output;
    return false;
}

void Graph::renderSource(float* interleaved, int frames)
{
    std::memset(interleaved, 0, static_cast<std::size_t>(frames) * 2 * sizeof(float));
    for (int i = 0; i < 2; ++i) {
        const float target = m_gains[i].load(std::memory_order_relaxed);
        m_players[i]->renderAdding(interleaved, frames, m_appliedGains[i], target);
        m_appliedGains[i] = target;
    }
    m_equalizer.process(interleaved, frames);
}

void Graph::renderBlock(float* interleaved, int frames)
{
    if (m_timePitch.applySettings()) {
        renderSource(interleaved, frames);
    } else {
        while (m_timePitch.availableFrames() < frames) {
            renderSource(m_sourceBlock.data(), kTimePitchFeedFrames);
            m_timePitch.putFrames(m_sourceBlock.data(), kTimePitchFeedFrames);
        }
        m_timePitch.takeFrames(interleaved, frames);
    }
    m_reverb.process(interleaved, frames);

    const float volume = m_mainVolume.load(std::memory_order_relaxed);
    if (volume == m_appliedVolume) {
        if (volume != 1.0f) {
            for (int i = 0; i < frames * 2; ++i)
                interleaved[i] *= volume;
        }
    } else {
        const float step = (volume - m_appliedVolume) / static_cast<float>(frames);
        for (int frame = 0; frame < frames; ++frame) {
            const float gain = m_appliedVolume + step * static_cast<float>(frame + 1);
            interleaved[frame * 2] *= gain;
            interleaved[frame * 2 + 1] *= gain;
        }
        m_appliedVolume = volume;
    }
}

void Graph::render(float* interleaved, int frames)
{
    flushDenormals();
    int done = 0;
    while (done < frames) {
        const int run = std::min(frames - done, kMaxRenderFrames);
        renderBlock(interleaved + static_cast<std::ptrdiff_t>(done) * 2, run);
        done += run;
    }
}

} // namespace varnel::audio
