/*
 * Converts interleaved stereo by stepping a fractional read position through buffered input and
 * fitting a cubic to the four frames around it. The position and the unread frames carry over
 * between calls, so a stream can arrive in blocks of any size; flush() comes after the last one.
 */
#include "platform/audio/Resampler.h"

#include <cmath>

namespace varnel::audio {

Resampler::Resampler(double inputRate, double outputRate)
    : m_step(inputRate / outputRate), m_pending(2, 0.0f)
{
}

void Resampler::process(const float* interleaved, int frames, std::vector<float>& out)
{
    m_pending.insert(m_pending.end(), interleaved, interleaved + static_cast<std::ptrdiff_t>(frames) * 2);
    const auto available = static_cast<long>(m_pending.size() / 2);
    // Position 1.25 reads frames 0 to 3 with t = 0.25, so at least four frames must be pending;
    // otherwise the output frame waits for more input.
    while (static_cast<long>(m_position) + 2 < available) {
        const auto index = static_cast<long>(m_position);
        const float t = static_cast<float>(m_position - static_cast<double>(index));
        for (int channel = 0; channel < 2; ++channel) {
            const float xm1 = m_pending[static_cast<std::size_t>((index - 1) * 2 + channel)];
            const float x0 = m_pending[static_cast<std::size_t>(index * 2 + channel)];
            const float x1 = m_pending[static_cast<std::size_t>((index + 1) * 2 + channel)];
            const float x2 = m_pending[static_cast<std::size_t>((index + 2) * 2 + channel)];
            const float c1 = 0.5f * (x1 - xm1);
            const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
            const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
            out.push_back(((c3 * t + c2) * t + c1) * t + x0);
        }
        m_position += m_step;
    }
    // Keep one frame of history before the next output position.
    const long drop = static_cast<long>(m_position) - 1;
    if (drop > 0) {
        m_pending.erase(m_pending.begin(), m_pending.begin() + drop * 2);
        m_position -= static_cast<double>(drop);
    }
}

void Resampler::flush(std::vector<float>& out)
{
    // Two silent frames stand in for x1 and x2, which lets the position advance through the last
    // real frame.
    const float silence[4] = {0, 0, 0, 0};
    process(silence, 2, out);
}

} // namespace varnel::audio
