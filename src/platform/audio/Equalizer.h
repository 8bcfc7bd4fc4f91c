#pragma once

#include "platform/audio/AudioFormat.h"

#include <array>
#include <atomic>

namespace varnel::audio {

// Ten-band parametric equaliser of RBJ peaking biquads (bandwidth in octaves), with a
// bypass per band and one for the whole unit. Stereo.
//
// Threads: setters and getters on the main thread; process() on the render thread only.
// Every change publishes the whole setting (all bands and the bypass) at once through a
// triple buffer behind one atomic index, so a render block sees all of a change or none of
// it; nothing locks or allocates there. A bypassed unit leaves samples untouched, and its
// filters start from silence when it is turned back on.
class Equalizer {
public:
    static constexpr int kBandCount = 10;

    struct Band {
        float frequencyHz = 1000.0f;
        float bandwidthOctaves = 1.0f;
        float gainDb = 0.0f;
        bool bypassed = false;
    };
    struct Settings {
        std::array<Band, kBandCount> bands{};
        bool bypassed = false;
    };

    explicit Equalizer(double sampleRate = 44100.0);

    int bandCount() const { return kBandCount; }
    // Replaces every band and the bypass in one change.
    void setSettings(const Settings& settings);
    const Settings& settings() const { return m_settings; }
    void setBand(int band, float frequencyHz, float bandwidthOctaves, float gainDb, bool bypassed);
    void setGainDb(int band, float gainDb);
    void setBandBypassed(int band, bool bypassed);
    void setBypassed(bool bypassed);

    float frequencyHz(int band) const { return m_settings.bands[band].frequencyHz; }
    float bandwidthOctaves(int band) const { return m_settings.bands[band].bandwidthOctaves; }
    float gainDb(int band) const { return m_settings.bands[band].gainDb; }
    bool isBandBypassed(int band) const { return m_settings.bands[band].bypassed; }
    bool isBypassed() const { return m_settings.bypassed; }

    // Render thread: filters `frames` stereo frames in place.
    void process(float* interleaved, int frames);

private:
    // Both channels side by side, so one instruction filters a stereo frame.
    using Stereo = double __attribute__((vector_size(16)));
    // Transposed direct form II; coefficients normalised by a0 (a peaking filter's a1 is b1).
    struct Biquad {
        Stereo b0{}, b1{}, b2{}, a2{};
        Stereo s1{}, s2{};
    };
    // Main thread: hands m_settings to the render thread.
    void publish();
    // Render thread.
    void updateCoefficients(const Settings& settings);
    void resetFilters();
    // Built twice: for processors with AVX2 and FMA (fused multiply-adds shorten every band's
    // recursion) and for the baseline; the loader picks one.
    template <int Count>
    VARNEL_DSP_CLONES void filterFrames(float* interleaved, int frames);

    // A slot index in the low bits, and kFresh when the main thread put a setting there that
    // the render thread has not taken yet.
    static constexpr int kFresh = 4;

    double m_sampleRate;
    Settings m_settings; // main thread: the current setting
    // Three copies: the main thread writes one, the render thread reads another, and the third
    // is the latest complete setting, whose index is in m_middle.
    std::array<Settings, 3> m_slots;
    std::atomic<int> m_middle{1};
    int m_writeSlot = 0; // main thread only
    // Render thread only:
    int m_readSlot = 2;
    bool m_wasBypassed = false;
    std::array<Biquad, kBandCount> m_filters; // the active bands first
    int m_activeCount = 0;
    std::array<int, kBandCount> m_activeBands{}; // band index of each active filter
};

} // namespace varnel::audio
