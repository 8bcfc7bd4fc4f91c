#pragma once

#include <QString>

#include <array>
#include <optional>

namespace varnel {

// What a queue does after its last item. Shared by every PlaybackQueue instantiation so the
// music player and the video session agree on one type.
enum class RepeatMode {
    Off, // play to the last item, then stop
    All, // wrap from the last item to the first (and back from the first to the last)
    One, // at an item's natural end play it again; manual skips behave as Off
};

// The order the repeat button cycles through.
inline constexpr std::array<RepeatMode, 3> kAllRepeatModes{RepeatMode::Off, RepeatMode::All, RepeatMode::One};

// "off", "all", "one".
QString repeatModeText(RepeatMode mode);
// Exact match of the text values; anything else gives nullopt.
std::optional<RepeatMode> repeatModeFromText(const QString& text);
// Off → All → One → Off.
RepeatMode nextRepeatMode(RepeatMode mode);

} // namespace varnel
