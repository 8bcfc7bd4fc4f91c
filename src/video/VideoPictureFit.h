#pragma once

#include <QSize>
#include <QSizeF>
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

// The shape a decoded frame is shown at: its coded size widened or narrowed to the player's
// display size (pixels that aren't square, such as 720 × 576 at 64:45 shown as 16:9), or the
// coded size while the display size isn't known. Fitting, filling and thumbnails go by it.
QSizeF displayedFrameSize(QSize codedFrame, std::optional<QSize> displaySize);

} // namespace varnel
