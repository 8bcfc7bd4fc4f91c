#include "platform/audio/Equalizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace varnel::audio {

Equalizer::Equalizer(double sampleRate) : m_sampleRate(sampleRate)
{
}

void Equalizer::setSettings(const Settings& settings)
{
    m_settings = settings;
    publish();
}

void Equalizer::setBand(int band, float frequencyHz, float bandwidthOctaves, float gainDb, bool bypassed)
{
    if (band < 0 || band >= kBandCount)
        return;
    m_settings.bands[static_cast<std::size_t>(band)] = Band{frequencyHz, bandwidthOctaves, gainDb, bypassed};
    publish();
}

void Equalizer::setGainDb(int band, float gainDb)
{
    if (band < 0 || band >= kBandCount)
        return;
    m_settings.bands[static_cast<std::size_t>(band)].gainDb = gainDb;
    publish();
}

void Equalizer::setBandBypassed(int band, bool bypassed)
{
    if (band < 0 || band >= kBandCount)
        return;
    m_settings.bands[static_cast<std::size_t>(band)].bypassed = bypassed;
    publish();
}

void Equalizer::setBypassed(bool bypassed)
{
    m_settings.bypassed = bypassed;
    publish();
}

void Equalizer::publish()
{
    // The slot written here is neither the one the render thread reads nor the middle one;
    // the exchange makes it the middle and gives back the old middle to write next time.
    m_slots[static_cast<std::size_t>(m_writeSlot)] = m_settings;
    m_writeSlot = m_middle.exchange(m_writeSlot | kFresh, std::memory_order_acq_rel) & ~kFresh;
}

void Equalizer::updateCoefficients(const Settings& settings)
{
    // RBJ cookbook peaking filter with the bandwidth given in octaves. Bands at 0 dB, bypassed
    // or out of range are left out; a band that stays active keeps its state.
    const double nyquist = m_sampleRate / 2.0;
    std::array<Biquad, kBandCount> previous = m_filters;
    std::array<int, kBandCount> previousBands = m_activeBands;
    const int previousCount = m_activeCount;
    m_activeCount = 0;
    for (int band = 0; band < kBandCount; ++band) {
        const Band& parameters = settings.bands[static_cast<std::size_t>(band)];
        const double frequency = parameters.frequencyHz;
        const double bandwidth = parameters.bandwidthOctaves;
        const double gainDb = parameters.gainDb;
        if (parameters.bypassed || gainDb == 0.0 || !(frequency > 0.0) || frequency >= nyquist * 0.98 || !(bandwidth > 0.0))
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

void Equalizer::resetFilters()
{
    for (Biquad& filter : m_filters)
        filter.s1 = filter.s2 = Stereo{};
}

void Equalizer::process(float* interleaved, int frames)
{
    if (m_middle.load(std::memory_order_relaxed) & kFresh) {
        m_readSlot = m_middle.exchange(m_readSlot, std::memory_order_acq_rel) & ~kFresh;
        updateCoefficients(m_slots[static_cast<std::size_t>(m_readSlot)]);
    }
    if (m_slots[static_cast<std::size_t>(m_readSlot)].bypassed) {
        m_wasBypassed = true;
        return;
    }
    if (std::exchange(m_wasBypassed, false)) {
        // What the filters remember is from before the bypass; played on, it clicks.
        resetFilters();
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
