#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace varnel::audio {

// Ten-band parametric equaliser of RBJ peaking biquads (bandwidth in octaves), with a
// bypass per band and one for the whole unit. Stereo.
//
// Threads: setters and getters on the main thread; process() on the render thread only.
// Parameters cross as atomics and the render thread recomputes its coefficients when their
// version changes; nothing locks or allocates there. A bypassed unit leaves samples untouched.
class Equalizer {
public:
    static constexpr int kBandCount = 10;

    explicit Equalizer(double sampleRate = 44100.0);

    int bandCount() const { return kBandCount; }
    void setBand(int band, float frequencyHz, float bandwidthOctaves, float gainDb, bool bypassed);
    void setGainDb(int band, float gainDb);
    void setBandBypassed(int band, bool bypassed);
    void setBypassed(bool bypassed);

    float frequencyHz(int band) const { return m_bands[band].frequencyHz.load(); }
    float bandwidthOctaves(int band) const { return m_bands[band].bandwidthOctaves.load(); }
    float gainDb(int band) const { return m_bands[band].gainDb.load(); }
    bool isBandBypassed(int band) const { return m_bands[band].bypassed.load(); }
    bool isBypassed() const { return m_bypassed.load(); }

    // Render thread: filters `frames` stereo frames in place.
    void process(float* interleaved, int frames);
    // Render thread: forgets filter history (after a flush of the stream).
    void reset();

private:
    struct BandParameters {
        std::atomic<float> frequencyHz{1000.0f};
        std::atomic<float> bandwidthOctaves{1.0f};
        std::atomic<float> gainDb{0.0f};
        std::atomic<bool> bypassed{false};
    };
    // Both channels side by side, so one instruction filters a stereo frame.
    using Stereo = double __attribute__((vector_size(16)));
    // Transposed direct form II; coefficients normalised by a0 (a peaking filter's a1 is b1).
    struct Biquad {
        Stereo b0{}, b1{}, b2{}, a2{};
        Stereo s1{}, s2{};
    };
    void updateCoefficients();
    // Built twice: for processors with AVX2 and FMA (fused multiply-adds shorten every band's
    // recursion) and for the baseline; the loader picks one.
    template <int Count>
    __attribute__((target_clones("arch=x86-64-v3", "default"))) void filterFrames(float* interleaved, int frames);

    double m_sampleRate;
    std::array<BandParameters, kBandCount> m_bands;
    std::atomic<bool> m_bypassed{false};
    std::atomic<std::uint32_t> m_version{1};
    // Render thread only:
    std::uint32_t m_appliedVersion = 0;
    std::array<Biquad, kBandCount> m_filters; // the active bands first
    int m_activeCount = 0;
    std::array<int, kBandCount> m_activeBands{}; // band index of each active filter
};

} // namespace varnel::audio
