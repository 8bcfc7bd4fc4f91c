#pragma once

#include "platform/audio/AudioFile.h"
#include "platform/audio/FrameRing.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace varnel::audio {

class Resampler;

// Plays one segment of a file: frames [startFrame, startFrame + frameCount) of an AudioFile,
// converted to the graph's stereo format. A decode thread of its own ("audio-decode") reads
// ahead into a lock-free ring, so the render thread never waits on a file.
//
// The render clock: while playing, every frame the render thread takes advances the node's
// player time; playerSampleTime() turns it back into frames of the file since the segment's
// start. When the render thread has taken the segment's last frame, the completion given to
// scheduleSegment() is called once, on the decode thread.
//
// Threads: scheduleSegment(), play(), pause(), stop(), isPlaying() and playerSampleTime() on
// one controlling thread (the main thread); they wait at most for one render block, never for
// the file. renderAdding() on the render thread only; it never locks, allocates or waits.
class PlayerNode {
public:
    using Completion = std::function<void()>;

    PlayerNode(double graphSampleRate, int ringFrames = 1 << 16);
    ~PlayerNode();
    PlayerNode(const PlayerNode&) = delete;
    PlayerNode& operator=(const PlayerNode&) = delete;

    // Replaces whatever the node held (as stop() does) with the new segment, not playing.
    void scheduleSegment(std::shared_ptr<AudioFile> file, std::int64_t startFrame, std::int64_t frameCount,
                         Completion completion);
    void play();
    void pause();
    // Stops and forgets the segment; its completion will never be called.
    void stop();
    bool isPlaying() const { return m_playing.load(std::memory_order_relaxed); }
    // Frames of the file played since the segment's start; none when the node is stopped or
    // has not rendered anything of its segment yet.
    std::optional<std::int64_t> playerSampleTime() const;
    // Any thread: whether `frames` frames of the segment are decoded ahead of the render
    // position, or all of it is. Lets offline renderers pace themselves as a clock would.
    bool hasBufferedAhead(int frames) const;
    // Any thread but the render thread: wakes the decode thread now rather than at its next
    // poll, for offline renderers that outrun real time.
    void wakeDecoder() { m_wake.notify_all(); }
    // Controlling thread: whether the segment has played out but its completion has not yet
    // returned. Offline renderers wait for this to clear before they read the results.
    bool completionPending();
    // Controlling thread, once nothing renders any more: stops the node and ends its decode
    // thread, waiting `bound` at most. False when the thread is still inside a read of a file
    // on a disk that stopped answering: it is left running, and the node must be left alive
    // with it (it ends with the process; the read's answer is dropped).
    bool endDecoding(std::chrono::milliseconds bound);

    // Render thread: adds the node's next `frames` stereo frames into `out`, times `gain`
    // (a ramp from `gainFrom` to `gainTo` across the block). Returns whether it produced sound.
    bool renderAdding(float* out, int frames, float gainFrom, float gainTo);

private:
    void decodeLoop();
    void decodeChunk(std::unique_lock<std::mutex>& lock);
    void finishDecoding();
    // Makes a new epoch current and waits until no render block of the old one is running.
    void beginEpoch();

    const double m_graphRate;
    FrameRing m_ring;

    // Shared between the controlling and decode threads, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    bool m_threadEnded = false;
    std::condition_variable m_ended;
    std::shared_ptr<AudioFile> m_file;
    std::int64_t m_nextFrame = 0;
    std::int64_t m_framesLeft = 0;
    bool m_needsSeek = false;
    bool m_decodeDone = true;
    bool m_completionFired = true;
    bool m_completionRunning = false;
    Completion m_completion;
    std::unique_ptr<Resampler> m_resampler;
    std::vector<float> m_fileChunk; // decode thread only
    std::vector<float> m_stereoChunk;
    std::vector<float> m_resampledChunk;

    // Crossing to the render thread.
    std::atomic<bool> m_playing{false};
    std::atomic<std::uint32_t> m_epoch{0};            // bumped by every schedule and stop
    std::atomic<bool> m_rendering{false};
    std::atomic<std::uint32_t> m_seenEpoch{0};
    std::atomic<std::uint64_t> m_flushTo{0};          // ring index where this epoch's data starts
    std::atomic<std::uint64_t> m_endIndex{UINT64_MAX}; // ring index after this epoch's last frame
    std::atomic<std::uint64_t> m_renderClock{UINT64_MAX}; // epoch << 40 | frames rendered in it
    std::atomic<std::uint32_t> m_playedBackEpoch{UINT32_MAX};
    std::atomic<double> m_graphToFileRatio{1.0};
    // Render thread only:
    std::uint32_t m_renderEpoch = UINT32_MAX;
    std::uint64_t m_renderFrames = 0;
    std::vector<float> m_renderScratch;

    std::thread m_thread;
};

} // namespace varnel::audio
