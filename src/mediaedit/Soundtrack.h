#pragma once

#include <QString>

#include <array>
#include <optional>
#include <set>

namespace varnel {

// What a video edit or join does with sound: keep the clips' own, replace it with music or mix
// music under it, and which clips of a join are silenced. A plain value; any thread.
struct Soundtrack {
    enum class Mode { Original, Replace, Mix };
    static constexpr std::array allModes{Mode::Original, Mode::Replace, Mode::Mix};
    static QString rawValue(Mode mode);
    static std::optional<Mode> modeFromRawValue(const QString& raw);
    static QString label(Mode mode);

    static constexpr float defaultMusicVolume = 0.35f;
    static constexpr double maxFadeIn = 0.5;  // seconds
    static constexpr double maxFadeOut = 2.0; // seconds

    Mode mode = Mode::Original;
    std::optional<QString> music; // a file path
    float musicVolume = defaultMusicVolume;
    std::set<int> mutedClips; // positions in the join's clip order, from 0

    bool operator==(const Soundtrack&) const = default;

    // The clips' own sound, no music, the default level, nothing muted.
    static const Soundtrack& original();

    bool hasMusic() const;
    bool changesSound() const;
    bool keepsOriginalSound() const;
    // The level of the music chain's "volume=" filter: 1 for replace, else 0…1.
    float effectiveMusicVolume() const;

    struct Fades {
        double in = 0;
        double out = 0;
        bool operator==(const Fades&) const = default;
    };
    // For music playing `length` seconds: in = min(length ÷ 4, 0.5), out = min(length ÷ 3, 2).
    static Fades fadeLengths(double length);
};

} // namespace varnel
