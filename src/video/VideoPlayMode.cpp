/*
 * Converts a play mode to its stored text and back. Reading compares against the same rawValue
 * that writing uses, so the two directions can't drift apart.
 */
#include "video/VideoPlayMode.h"

namespace varnel {

QString rawValue(VideoPlayMode mode)
{
    switch (mode) {
    case VideoPlayMode::Single: return QStringLiteral("single");
    case VideoPlayMode::Continuous: return QStringLiteral("continuous");
    case VideoPlayMode::Shuffle: return QStringLiteral("shuffle");
    }
    return {};
}

std::optional<VideoPlayMode> videoPlayModeFromRaw(const QString& raw)
{
    for (VideoPlayMode mode : {VideoPlayMode::Single, VideoPlayMode::Continuous, VideoPlayMode::Shuffle}) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace varnel
