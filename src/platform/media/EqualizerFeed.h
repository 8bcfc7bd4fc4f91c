#pragma once

#include <QtGlobal>

#include <array>

namespace varnel::media {

// The equaliser settings a player's sound passes through: ten peaking bands and a gain over
// all of them (the boost above full volume).
struct EqualizerSettings {
    static constexpr int kBandCount = 10;
    std::array<double, kBandCount> frequenciesHz{};
    std::array<double, kBandCount> gainsDb{}; // already zero when the equaliser is off
    double globalGainDb = 0;
};

// Where a player's equaliser tap reads its settings. Implemented above this layer (the video
// session's shared state); players only read it.
//
// Threads: written on the main thread, read on GStreamer's streaming threads; an
// implementation holds its lock only to copy.
class EqualizerFeed {
public:
    virtual ~EqualizerFeed() = default;
    // When the settings changed since `seenVersion` (0: never seen), copies them into
    // `settings`, stores the current version in `seenVersion` and returns true; otherwise
    // leaves both alone and returns false. Each tap keeps its own version, so a new tap starts
    // from the current settings and no tap consumes another's change.
    virtual bool takeIfChanged(quint64& seenVersion, EqualizerSettings& settings) const = 0;
};

} // namespace varnel::media
