#pragma once

#include "platform/media/EqualizerFeed.h"

#include <mutex>
#include <vector>

namespace varnel {

// The equaliser and boost every video (and radio) player's sound passes through: the music
// player's ten band gains and switch, and the video volume's gain above full scale. Each
// change bumps a version; each player's tap keeps the version it last took, so a new tap
// starts from the current settings and taps never take each other's changes.
//
// Threads: written on the main thread; read by the taps on GStreamer's streaming threads.
// The lock is held only to copy.
class VideoEQState final : public media::EqualizerFeed {
public:
    VideoEQState();

    // The music player's settings; gains beyond ten are ignored, missing ones are 0 dB.
    void setBands(const std::vector<double>& gainsDb, bool enabled);
    void setGlobalGainDb(double gainDb);

    media::EqualizerSettings settings() const;
    double globalGainDb() const;

    bool takeIfChanged(quint64& seenVersion, media::EqualizerSettings& settings) const override;

private:
    mutable std::mutex m_lock;
    std::array<double, media::EqualizerSettings::kBandCount> m_frequencies{};
    std::array<double, media::EqualizerSettings::kBandCount> m_gains{};
    bool m_enabled = false;
    double m_globalGainDb = 0;
    quint64 m_version = 1;
};

} // namespace varnel
