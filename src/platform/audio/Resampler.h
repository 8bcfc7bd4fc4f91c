#pragma once

#include <vector>

namespace varnel::audio {

// Streaming stereo sample-rate converter (cubic Hermite interpolation) for files whose rate
// differs from the graph's. Runs on a decode thread; it may allocate.
class Resampler {
public:
    Resampler(double inputRate, double outputRate);

    // Converts `frames` stereo frames and appends the result to `out`.
    void process(const float* interleaved, int frames, std::vector<float>& out);
    // Appends what is still held back at the end of the stream.
    void flush(std::vector<float>& out);
    // Output frames per input frame.
    double ratio() const { return 1.0 / m_step; }

private:
    double m_step;                 // input frames per output frame
    double m_position = 1.0;       // input frame (in m_pending) of the next output frame
    std::vector<float> m_pending;  // input frames not yet fully used, one frame of history first
};

} // namespace varnel::audio
