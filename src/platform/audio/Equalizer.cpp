#include "platform/audio/Equalizer.h"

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
    // RBJ cookbook peaking filter with the bandwidth given in octaves.
    const double nyquist = m_sampleRate / 2.0;
    for (int band = 0; band < kBandCount; ++band) {
        const BandParameters& parameters = m_bands[band];
        Biquad& filter = m_filters[band];
        const double frequency = parameters.frequencyHz.load();
        const double bandwidth = parameters.bandwidthOctaves.load();
        const double gainDb = parameters.gainDb.load();
        const bool wasActive = filter.active;
        filter.active = !parameters.bypassed.load() && gainDb != 0.0 && frequency > 0.0 && frequency < nyquist * 0.98
            && bandwidth > 0.0;
        if (!filter.active)
            continue;
        const double a = std::pow(10.0, gainDb / 40.0);
        const double w0 = 2.0 * std::numbers::pi * frequency / m_sampleRate;
        const double sinW0 = std::sin(w0);
        const double alpha = sinW0 * std::sinh(std::numbers::ln2 / 2.0 * bandwidth * w0 / sinW0);
        const double a0 = 1.0 + alpha / a;
        filter.b0 = (1.0 + alpha * a) / a0;
        filter.b1 = -2.0 * std::cos(w0) / a0;
        filter.b2 = (1.0 - alpha * a) / a0;
        filter.a1 = filter.b1;
        filter.a2 = (1.0 - alpha / a) / a0;
        if (!wasActive)
            filter.x1 = filter.x2 = filter.y1 = filter.y2 = {};
    }
}

void Equalizer::reset()
{
    for (Biquad& filter : m_filters)
        filter.x1 = filter.x2 = filter.y1 = filter.y2 = {};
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
    for (Biquad& filter : m_filters) {
        if (!filter.active)
            continue;
        for (int channel = 0; channel < 2; ++channel) {
            double x1 = filter.x1[channel], x2 = filter.x2[channel], y1 = filter.y1[channel], y2 = filter.y2[channel];
            float* sample = interleaved + channel;
            for (int i = 0; i < frames; ++i, sample += 2) {
                const double x = *sample;
                const double y = filter.b0 * x + filter.b1 * x1 + filter.b2 * x2 - filter.a1 * y1 - filter.a2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                *sample = static_cast<float>(y);
            }
            filter.x1[channel] = x1;
            filter.x2[channel] = x2;
            filter.y1[channel] = y1;
            filter.y2[channel] = y2;
        }
    }
}

} // namespace varnel::audio
