#pragma once

#include <QString>

#include <optional>

namespace varnel {

// How the picture fills its place, and the shape the separate window keeps.
enum class VideoAspectMode { Fit, Fill, Stretch, Wide, Classic };

inline constexpr VideoAspectMode kVideoAspectModes[] = {VideoAspectMode::Fit, VideoAspectMode::Fill,
                                                        VideoAspectMode::Stretch, VideoAspectMode::Wide,
                                                        VideoAspectMode::Classic};

// "Fit", "Fill", "Stretch", "Force 16:9", "Force 4:3": also the menu titles.
QString title(VideoAspectMode mode);
// Exactly one of the five titles; nullopt otherwise.
std::optional<VideoAspectMode> videoAspectModeFromTitle(const QString& title);
// Width over height the window is held at: 16:9 and 4:3 for the forced modes, else none.
std::optional<double> forcedRatio(VideoAspectMode mode);

} // namespace varnel
