/*
 * Plays a file segment across three threads: the controlling thread sets it up, the decode thread
 * reads and converts chunks into the ring, and the render thread mixes them into the output. Every
 * schedule or stop raises m_epoch; the render clock and the played-out mark carry their epoch, so
 * values left by an earlier segment are ignored. finishDecoding() marks the segment's end in the
 * ring, renderAdding() reports when it gets there, and the decode loop then runs the completion.
 * Decode state is guarded by m_mutex, while the render thread works with atomics alone.
 */
#include "platform/audio/PlayerNode.h"

#include "platform/audio/Resampler.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace varnel::audio {

namespace {
constexpr int kChunkFrames = 4096;
constexpr int kClockEpochShift = 40;
constexpr std::uint64_t kClockFramesMask = (std::uint64_t{1} << kClockEpochShift) - 1;
constexpr std::uint32_t kClockEpochMask = 0xFFFFFF;
constexpr auto kDecodePoll = std::chrono::milliseconds(5);

// Puts the epoch in the top 24 bits and the frame count in the low 40, so a reader gets a matching
// pair from one atomic load. Epoch 3 with 44100 frames becomes (3 << 40) | 44100.
std::uint64_t packClock(std::uint32_t epoch, std::uint64_t frames)
{
    return (static_cast<std::uint64_t>(epoch & kClockEpochMask) << kClockEpochShift) | (frames & kClockFramesMask);
}
} // namespace

PlayerNode::PlayerNode(double graphSampleRate, int ringFrames)
    : m_graphRate(graphSampleRate), m_ring(ringFrames, 2),
      m_renderScratch(static_cast<std::size_t>(kMaxRenderFrames) * 2)
{
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "audio-decode");
        decodeLoop();
        std::lock_guard lock(m_mutex);
        m_threadEnded = true;
        m_ended.notify_all();
    });
}

PlayerNode::~PlayerNode()
{
    if (!m_thread.joinable())
        return; // ended by endDecoding
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    // This join has no time limit, so it waits for a file read in progress; endDecoding() is the
    // bounded way.
    m_wake.notify_all();
    m_thread.join();
}

bool PlayerNode::endDecoding(std::chrono::milliseconds bound)
{
    if (!m_thread.joinable())
        return true;
    // No completion may run once the node's owner has gone, whenever a read returns.
    stop();
    {
        std::unique_lock lock(m_mutex);
        m_quit = true;
        m_wake.notify_all();
        if (!m_ended.wait_for(lock, bound, [this] { return m_threadEnded; }))
            return false;
    }
    m_thread.join();
    return true;
}

void PlayerNode::beginEpoch()
{
    // Called with m_mutex held, so the decode thread is not writing. After this returns, every
    // render block sees the new epoch before it reads, and none reads data written after it.
    m_endIndex.store(UINT64_MAX);
    // m_flushTo and m_endIndex are stored before the epoch, so a render block that sees the new
    // epoch also finds its start index and no old end mark.
    m_flushTo.store(m_ring.writeIndex());
    const std::uint32_t epoch = m_epoch.load() + 1;
    m_epoch.store(epoch);
    // Waits only for a block that began under the old epoch. A block that has already seen the new
    // one may go on.
    while (m_rendering.load() && m_seenEpoch.load() != epoch)
        std::this_thread::yield();
}

// A previous completion that has not fired is replaced without being called. The order matters:
// beginEpoch() retires the old data before the ratio, resampler and file change.
void PlayerNode::scheduleSegment(std::shared_ptr<AudioFile> file, std::int64_t startFrame, std::int64_t frameCount,
                                 Completion completion)
{
    m_playing.store(false);
    {
        std::lock_guard lock(m_mutex);
        beginEpoch();
        const AudioFormat format = file->processingFormat();
        m_graphToFileRatio.store(format.sampleRate / m_graphRate);
        m_resampler.reset(format.sampleRate != m_graphRate ? new Resampler(format.sampleRate, m_graphRate) : nullptr);
        m_file = std::move(file);
        m_nextFrame = startFrame;
        m_framesLeft = std::max<std::int64_t>(0, frameCount);
        m_needsSeek = true;
        m_decodeDone = false;
        m_completion = std::move(completion);
        m_completionFired = false;
        // An empty or negative count leaves nothing to decode, so the end is marked here. The
        // completion still waits until play() is called and a render block reaches that mark.
        if (m_framesLeft == 0)
            finishDecoding();
    }
    m_wake.notify_all();
}

void PlayerNode::play()
{
    m_playing.store(true);
}

// Keeps the ring and the clock, so play() resumes at the next unread frame. A render block already
// under way may still finish.
void PlayerNode::pause()
{
    m_playing.store(false);
}

void PlayerNode::stop()
{
    m_playing.store(false);
    std::lock_guard lock(m_mutex);
    beginEpoch();
    m_file.reset();
    m_resampler.reset();
    m_decodeDone = true;
    // Counting the completion as fired keeps the decode loop from calling it, even if the last
    // block had just played out.
    m_completionFired = true;
    m_completion = nullptr;
}

std::optional<std::int64_t> PlayerNode::playerSampleTime() const
{
    const std::uint64_t clock = m_renderClock.load(std::memory_order_acquire);
    // After a schedule or stop the clock still holds the old epoch until a playing block stores a
    // new value, and until then there is no time to report.
    if ((clock >> kClockEpochShift) != (m_epoch.load() & kClockEpochMask))
        return std::nullopt;
    const std::uint64_t frames = clock & kClockFramesMask;
    // With a 48000 Hz file in a 44100 Hz graph the ratio is about 1.088, so 44100 rendered frames
    // give 48000 file frames.
    return static_cast<std::int64_t>(std::llround(static_cast<double>(frames) * m_graphToFileRatio.load()));
}

bool PlayerNode::hasBufferedAhead(int frames) const
{
    if (m_endIndex.load() != UINT64_MAX)
        return true;
    // Until the render thread skips to the new epoch its read index can lie before m_flushTo, and
    // old frames there must not count as buffered.
    const std::uint64_t start = std::max(m_ring.readIndex(), m_flushTo.load());
    const std::uint64_t end = m_ring.writeIndex();
    return end >= start && end - start >= static_cast<std::uint64_t>(frames);
}

bool PlayerNode::completionPending()
{
    std::lock_guard lock(m_mutex);
    // m_completionFired is already true while the callback runs, so m_completionRunning covers the
    // time until it returns.
    return m_completionRunning || (!m_completionFired && m_playedBackEpoch.load() == m_epoch.load());
}

void PlayerNode::decodeLoop()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (!m_completionFired && m_playedBackEpoch.load() == m_epoch.load()) {
            // Marked as fired before the lock is released, so it runs once. The callback runs
            // unlocked, so it does not hold up the controlling thread on m_mutex.
            m_completionFired = true;
            m_completionRunning = true;
            Completion completion = m_completion;
            lock.unlock();
            if (completion)
                completion();
            lock.lock();
            m_completionRunning = false;
            continue;
        }
        const double ratio = m_resampler ? m_resampler->ratio() : 1.0;
        // Ring space for a full chunk after resampling, plus 16 spare frames: at a ratio of 1 that
        // is 4112.
        const int needed = static_cast<int>(std::ceil(kChunkFrames * ratio)) + 16;
        if (m_file && !m_decodeDone && m_ring.freeFrames(m_flushTo.load()) >= needed) {
            decodeChunk(lock);
            continue;
        }
        // The render thread never notifies, so freed ring space and a played-out segment are found
        // by this poll, within about 5 ms.
        m_wake.wait_for(lock, kDecodePoll);
    }
}

void PlayerNode::decodeChunk(std::unique_lock<std::mutex>& lock)
{
    // The file is read without the lock, so a stop or a new schedule on the controlling thread
    // never waits for a slow read; what was read for a schedule that ended meanwhile is dropped.
    // Only this thread reads the file, and it keeps its own reference while it does.
    const std::shared_ptr<AudioFile> file = m_file;
    const std::uint32_t epoch = m_epoch.load();
    const int channels = file->processingFormat().channelCount;
    // Cleared before unlocking: a schedule made during the read sets it again for its own segment,
    // and this chunk must not undo that.
    const bool needsSeek = std::exchange(m_needsSeek, false);
    const std::int64_t fromFrame = m_nextFrame;
    const auto wanted = static_cast<int>(std::min<std::int64_t>(kChunkFrames, m_framesLeft));
    m_fileChunk.resize(static_cast<std::size_t>(wanted) * channels);
    lock.unlock();
    const bool positioned = !needsSeek || file->seekToFrame(fromFrame);
    const auto got = positioned ? static_cast<int>(file->readFrames(m_fileChunk.data(), wanted)) : 0;
    lock.lock();
    if (m_epoch.load() != epoch || m_file != file)
        return;
    // The end of the file, a read error and a failed seek all end the segment early. What is
    // already in the ring still plays, and then the completion fires.
    if (got <= 0) {
        finishDecoding();
        return;
    }
    // The graph is stereo: mono is doubled, more channels keep their front pair.
    const float* stereo = m_fileChunk.data();
    if (channels != 2) {
        m_stereoChunk.resize(static_cast<std::size_t>(got) * 2);
        for (int frame = 0; frame < got; ++frame) {
            const float* in = m_fileChunk.data() + static_cast<std::size_t>(frame) * channels;
            m_stereoChunk[static_cast<std::size_t>(frame) * 2] = in[0];
            m_stereoChunk[static_cast<std::size_t>(frame) * 2 + 1] = channels > 1 ? in[1] : in[0];
        }
        stereo = m_stereoChunk.data();
    }
    if (m_resampler) {
        m_resampledChunk.clear();
        m_resampler->process(stereo, got, m_resampledChunk);
        m_ring.write(m_resampledChunk.data(), static_cast<int>(m_resampledChunk.size() / 2), m_flushTo.load());
    } else {
        m_ring.write(stereo, got, m_flushTo.load());
    }
    // Advances by what was really read, so a short read continues from the right frame in the next
    // chunk.
    m_nextFrame += got;
    m_framesLeft -= got;
    if (m_framesLeft <= 0)
        finishDecoding();
}

// Called with m_mutex held. The resampler's remaining frames go into the ring before the end index
// is taken, so they count as part of the segment.
void PlayerNode::finishDecoding()
{
    if (m_resampler) {
        m_resampledChunk.clear();
        m_resampler->flush(m_resampledChunk);
        m_ring.write(m_resampledChunk.data(), static_cast<int>(m_resampledChunk.size() / 2), m_flushTo.load());
    }
    m_decodeDone = true;
    m_endIndex.store(m_ring.writeIndex(), std::memory_order_release);
}

bool PlayerNode::renderAdding(float* out, int frames, float gainFrom, float gainTo)
{
    m_rendering.store(true);
    const std::uint32_t epoch = m_epoch.load();
    m_seenEpoch.store(epoch);
    // The first block of a new epoch restarts the frame count and drops whatever the old segment
    // left in the ring.
    if (epoch != m_renderEpoch) {
        m_renderEpoch = epoch;
        m_renderFrames = 0;
        m_ring.skipTo(m_flushTo.load());
    }
    bool produced = false;
    if (m_playing.load(std::memory_order_relaxed)) {
        const std::uint64_t endIndex = m_endIndex.load(std::memory_order_acquire);
        const std::uint64_t readIndex = m_ring.readIndex();
        int want = std::min(frames, kMaxRenderFrames);
        // Stops at the segment's end: with the end at 10000 and the read index at 9800, a request
        // for 512 frames becomes 200.
        if (endIndex != UINT64_MAX)
            want = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(want), endIndex - std::min(endIndex, readIndex)));
        const int got = m_ring.read(m_renderScratch.data(), want);
        if (got > 0) {
            produced = true;
            m_renderFrames += static_cast<std::uint64_t>(got);
            const float step = (gainTo - gainFrom) / static_cast<float>(frames);
            for (int i = 0; i < got; ++i) {
                // Using i + 1 makes the last frame of a full block land on gainTo: a ramp from 0
                // to 1 over 512 frames starts at 1/512.
                const float gain = gainFrom == gainTo ? gainTo : gainFrom + step * static_cast<float>(i + 1);
                out[i * 2] += m_renderScratch[static_cast<std::size_t>(i) * 2] * gain;
                out[i * 2 + 1] += m_renderScratch[static_cast<std::size_t>(i) * 2 + 1] * gain;
            }
        }
        // Counts only frames taken from the ring, so the time stands still when decoding falls
        // behind. It is stored before the played-out mark, so a completion finds the final
        // position.
        m_renderClock.store(packClock(epoch, m_renderFrames), std::memory_order_release);
        if (endIndex != UINT64_MAX && m_ring.readIndex() >= endIndex)
            m_playedBackEpoch.store(epoch);
    }
    m_rendering.store(false);
    return produced;
}

} // namespace varnel::audio
