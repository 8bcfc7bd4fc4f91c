#include "video/VideoPictureFit.h"

namespace varnel {

QString title(VideoAspectMode mode)
{
    switch (mode) {
    case VideoAspectMode::Fit: return QStringLiteral("Fit");
    case VideoAspectMode::Fill: return QStringLiteral("Fill");
    case VideoAspectMode::Stretch: return QStringLiteral("Stretch");
    case VideoAspectMode::Wide: return QStringLiteral("Force 16:9");
    case VideoAspectMode::Classic: return QStringLiteral("Force 4:3");
    }
    return {};
}

std::optional<VideoAspectMode> videoAspectModeFromTitle(const QString& text)
{
    for (VideoAspectMode mode : kVideoAspectModes) {
        if (text == title(mode))
            return mode;
    }
    return std::nullopt;
}

std::optional<double> forcedRatio(VideoAspectMode mode)
{
    if (mode == VideoAspectMode::Wide)
        return 16.0 / 9.0;
    if (mode == VideoAspectMode::Classic)
        return 4.0 / 3.0;
    return std::nullopt;
}

QSizeF displayedFrameSize(QSize codedFrame, std::optional<QSize> displaySize)
{
    if (!displaySize || displaySize->isEmpty() || codedFrame.isEmpty())
        return QSizeF(codedFrame);
    // The frame's own height with the display shape: a later size change of the stream keeps
    // its pixel shape until the player reports the new display size.
    const double height = codedFrame.height();
    return {height * displaySize->width() / displaySize->height(), height};
}

} // namespace varnel
