#pragma once

#include <QString>

#include <optional>

namespace varnel {

// What follows a video that played to its end: nothing, the next of the folder queue, or the
// next of the queue in random order. Stored by its raw value.
enum class VideoPlayMode { Single, Continuous, Shuffle };

// "single", "continuous", "shuffle".
QString rawValue(VideoPlayMode mode);
// Exactly one of the three raw values (case-sensitive); nullopt otherwise.
std::optional<VideoPlayMode> videoPlayModeFromRaw(const QString& raw);

} // namespace varnel
