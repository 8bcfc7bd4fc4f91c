/*
 * Turns repeat modes into text and back, and steps through their cycle.
 */
#include "playback/RepeatMode.h"

namespace varnel {

QString repeatModeText(RepeatMode mode)
{
    switch (mode) {
    case RepeatMode::Off:
        return QStringLiteral("off");
    case RepeatMode::All:
        return QStringLiteral("all");
    case RepeatMode::One:
        return QStringLiteral("one");
    }
    // Only a value cast from outside the enum gets here.
    return {};
}

std::optional<RepeatMode> repeatModeFromText(const QString& text)
{
    // Compares with repeatModeText() itself, so both directions share one spelling; a mode missing
    // from kAllRepeatModes would not be recognised.
    for (RepeatMode mode : kAllRepeatModes) {
        if (repeatModeText(mode) == text)
            return mode;
    }
    return std::nullopt;
}

RepeatMode nextRepeatMode(RepeatMode mode)
{
    switch (mode) {
    case RepeatMode::Off:
        return RepeatMode::All;
    case RepeatMode::All:
        return RepeatMode::One;
    case RepeatMode::One:
        return RepeatMode::Off;
    }
    return RepeatMode::Off;
}

} // namespace varnel
