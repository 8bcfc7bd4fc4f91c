#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace varnel::audio {

// Single-producer single-consumer ring of interleaved float frames with monotonic 64-bit
// frame indices. The producer (a decode thread) writes, the consumer (the render thread)
// reads; neither locks. The consumer may also skip ahead to an index the producer published
// (a flush), which is how a stop empties the ring without touching the producer.
class FrameRing {
public:
    FrameRing(int capacityFrames, int channelCount)
        : m_capacity(capacityFrames), m_channels(channelCount),
          m_samples(static_cast<std::size_t>(capacityFrames) * channelCount)
    {
    }

    int channelCount() const { return m_channels; }
    std::uint64_t writeIndex() const { return m_write.load(std::memory_order_acquire); }
    std::uint64_t readIndex() const { return m_read.load(std::memory_order_acquire); }

    // Producer. `readFloor` is an index the consumer is known to skip to before it reads again
    // (a flush); frames before it count as free.
    int freeFrames(std::uint64_t readFloor = 0) const
    {
        const std::uint64_t read = std::max(m_read.load(std::memory_order_acquire), readFloor);
        return m_capacity - static_cast<int>(m_write.load(std::memory_order_relaxed) - read);
    }
    int write(const float* interleaved, int frames, std::uint64_t readFloor = 0)
    {
        frames = std::min(frames, freeFrames(readFloor));
        copy(m_write.load(std::memory_order_relaxed), const_cast<float*>(interleaved), frames, true);
        m_write.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_release);
        return frames;
    }

    // Consumer.
    int availableFrames() const
    {
        return static_cast<int>(m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed));
    }
    int read(float* interleaved, int frames)
    {
        frames = std::min(frames, availableFrames());
        copy(m_read.load(std::memory_order_relaxed), interleaved, frames, false);
        m_read.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_release);
        return frames;
    }
    // Drops everything before `index` (a write index the producer published earlier).
    void skipTo(std::uint64_t index)
    {
        if (index > m_read.load(std::memory_order_relaxed))
            m_read.store(index, std::memory_order_release);
    }

private:
    // Copies `frames` frames between the ring at `index` and `data` (into the ring when
    // `intoRing`), wrapping at the end of the buffer.
    void copy(std::uint64_t index, float* data, int frames, bool intoRing)
    {
        int done = 0;
        while (done < frames) {
            const int at = static_cast<int>((index + static_cast<std::uint64_t>(done)) % static_cast<std::uint64_t>(m_capacity));
            const int run = std::min(frames - done, m_capacity - at);
            float* ring = m_samples.data() + static_cast<std::size_t>(at) * m_channels;
            float* other = data + static_cast<std::size_t>(done) * m_channels;
            const std::size_t bytes = static_cast<std::size_t>(run) * m_channels * sizeof(float);
            if (intoRing)
                std::memcpy(ring, other, bytes);
            else
                std::memcpy(other, ring, bytes);
            done += run;
        }
    }

    int m_capacity;
    int m_channels;
    std::vector<float> m_samples;
    alignas(64) std::atomic<std::uint64_t> m_write{0};
    alignas(64) std::atomic<std::uint64_t> m_read{0};
};

} // namespace varnel::audio
