/*
 * Pulls blocks from a RenderSource with no sound device. start() keeps the source and, in clock
 * mode, launches a thread that renders until stop() joins it; in manual mode step() renders on the
 * caller's thread. Both ways use the same scratch block and frame count. The source must stay
 * alive until stop() returns, and the destructor calls stop() too.
 */
#include "platform/audio/NullOutput.h"

#include <pthread.h>

#include <chrono>

namespace varnel::audio {

NullOutput::NullOutput(Mode mode, double sampleRate, int blockFrames)
    : m_format{sampleRate, 2}, m_mode(mode), m_blockFrames(blockFrames),
      m_block(static_cast<std::size_t>(blockFrames) * 2)
{
}

NullOutput::~NullOutput()
{
    stop();
}

bool NullOutput::start(RenderSource& source, AudioError* error)
{
    if (!m_failMessage.isEmpty()) {
        setError(error, m_failMessage);
        m_failMessage.clear();
        return false;
    }
    if (m_running.load())
        return true;
    // Set before the thread is launched, since it uses the source at once and adds to the count.
    m_source = &source;
    m_renderedFrames.store(0);
    m_running.store(true);
    if (m_mode == Mode::Clock)
        m_thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "audio-null");
            runClock();
        });
    return true;
}

void NullOutput::stop()
{
    m_running.store(false);
    if (m_thread.joinable())
        m_thread.join();
}

void NullOutput::step(int frames)
{
    if (!m_running.load() || m_mode != Mode::Manual)
        return;
    int done = 0;
    // The scratch block holds m_blockFrames frames, so a longer request is split: 1200 frames with
    // blocks of 512 render as 512, 512 and 176.
    while (done < frames) {
        const int run = std::min(frames - done, m_blockFrames);
        m_source->render(m_block.data(), run);
        if (m_capture)
            m_captured.insert(m_captured.end(), m_block.begin(), m_block.begin() + static_cast<std::ptrdiff_t>(run) * 2);
        done += run;
        m_renderedFrames.fetch_add(run);
    }
}

void NullOutput::runClock()
{
    // One block per block duration of the monotonic clock, against absolute deadlines so the
    // rate does not drift with the time rendering takes.
    using Clock = std::chrono::steady_clock;
    // For example, 512 frames at 44100 Hz last about 11.6 ms.
    const auto blockDuration = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_blockFrames / m_format.sampleRate));
    auto deadline = Clock::now();
    while (m_running.load()) {
        m_source->render(m_block.data(), m_blockFrames);
        m_renderedFrames.fetch_add(m_blockFrames);
        deadline += blockDuration;
        std::this_thread::sleep_until(deadline);
    }
}

} // namespace varnel::audio
