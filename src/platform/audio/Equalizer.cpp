#include "platform/audio/Equalizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnel::audio {

Equalizer::Equalizer(double sampleRate) : m_sampleRate(sampleRate)
{
}

void Equalizer::setBand(int band, float frequencyHz, float bandwidthOctaves, float gainDb, bool bypassed)
{
    if (band < 0 || band >= kBandCount)
        return;
    m_bands[band].frequencyHz.store(frequencyHz);
    m_bands[band].bandwidthOctaves.store(bandwidthOctaves);
    m_bands[band].gainDb.store(gainDb);
    m_bands[band].bypassed.store(bypassed);
    m_version.fetch_add(1, std::memory_order_release);
}

void Equalizer::setGainDb(int band, float gainDb)
{
    if (band < 0 || band >= kBandCount)
        return;
    m_bands[band].gainDb.store(gainDb);
    m_version.fetch_add(1, std::memory_order_release);
}

void Equalizer::setBandBypassed(int band, bool bypassed)
{
    if (band < 0 || band >= kBandCount)
        return;
    m_bands[band].bypassed.store(bypassed);
    m_version.fetch_add(1, std::memory_order_release);
}

void Equalizer::setBypassed(bool bypassed)
{
    m_bypassed.store(bypassed);
}

void Equalizer::updateCoefficients()
{
    // RBJ cookbook peaking filter with the bandwidth given in octaves. Bands at 0 dB, bypassed
    // or out of range are left out; a band that stays active keeps its state.
    const double nyquist = m_sampleRate / 2.0;
    std::array<Biquad, kBandCount> previous = m_filters;
    std::array<int, kBandCount> previousBands = m_activeBands;
    const int previousCount = m_activeCount;
    m_activeCount = 0;
    for (int band = 0; band < kBandCount; ++band) {
        const BandParameters& parameters = m_bands[band];
        const double frequency = parameters.frequencyHz.load();
        const double bandwidth = parameters.bandwidthOctaves.load();
        const double gainDb = parameters.gainDb.load();
        if (parameters.bypassed.load() || gainDb == 0.0 || !(frequency > 0.0) || frequency >= nyquist * 0.98 || !(bandwidth > 0.0))
            continue;
        const double a = std::pow(10.0, gainDb / 40.0);
        const double w0 = 2.0 * std::numbers::pi * frequency / m_sampleRate;
        const double sinW0 = std::sin(w0);
        const double alpha = sinW0 * std::sinh(std::numbers::ln2 / 2.0 * bandwidth * w0 / sinW0);
        const double a0 = 1.0 + alpha / a;
        Biquad filter;
        for (int i = 0; i < previousCount; ++i)
            if (previousBands[i] == band)
                filter = previous[i];
        auto both = [](double value) { return Stereo{value, value}; };
        filter.b0 = both((1.0 + alpha * a) / a0);
        filter.b1 = both(-2.0 * std::cos(w0) / a0);
        filter.b2 = both((1.0 - alpha * a) / a0);
        filter.a2 = both((1.0 - alpha / a) / a0);
        m_activeBands[m_activeCount] = band;
        m_filters[m_activeCount++] = filter;
    }
}

void Equalizer::reset()
{
    for (Biquad& filter : m_filters)
        filter.s1 = filter.s2 = Stereo{};
}

void Equalizer::process(float* interleaved, int frames)
{
    if (m_bypassed.load(std::memory_order_relaxed))
        return;
    const std::uint32_t version = m_version.load(std::memory_order_acquire);
    if (version != m_appliedVersion) {
        m_appliedVersion = version;
        updateCoefficients();
    }
    const int count = m_activeCount;
    if (count == 0)
        return;
    switch (count) {
    case 1: filterFrames<1>(interleaved, frames); break;
    case 2: filterFrames<2>(interleaved, frames); break;
    case 3: filterFrames<3>(interleaved, frames); break;
    case 4: filterFrames<4>(interleaved, frames); break;
    case 5: filterFrames<5>(interleaved, frames); break;
    case 6: filterFrames<6>(interleaved, frames); break;
    case 7: filterFrames<7>(interleaved, frames); break;
    case 8: filterFrames<8>(interleaved, frames); break;
    case 9: filterFrames<9>(interleaved, frames); break;
    default: filterFrames<10>(interleaved, frames); break;
    }
}

template <int Count>
void Equalizer::filterFrames(float* interleaved, int frames)
{
    // Frame by frame through every band, with the state in locals: the bands' recursions are
    // independent chains, so the processor overlaps them instead of waiting on one at a time.
    std::array<Biquad, Count> filters;
    std::copy_n(m_filters.begin(), Count, filters.begin());
    for (int frame = 0; frame < frames; ++frame) {
        Stereo x{interleaved[frame * 2], interleaved[frame * 2 + 1]};
#pragma GCC unroll 10
        for (int i = 0; i < Count; ++i) {
            Biquad& f = filters[static_cast<std::size_t>(i)];
            // A peaking filter has a1 = b1, which saves a multiplication.
            const Stereo y = f.b0 * x + f.s1;
            f.s1 = f.b1 * (x - y) + f.s2;
            f.s2 = f.b2 * x - f.a2 * y;
            x = y;
        }
        interleaved[frame * 2] = static_cast<float>(x[0]);
        interleaved[frame * 2 + 1] = static_cast<float>(x[1]);
    }
    std::copy_n(filters.begin(), Count, m_filters.begin());
}

} // namespace varnel::audio
