/*
 * Maps the editor's modes and turns to and from their raw values; both parses walk kAll and
 * compare with rawValue, so the two directions can't disagree.
 */
#include "editor/EditorMode.h"

namespace varnel {

QString EditorModes::rawValue(EditorMode mode)
{
    switch (mode) {
    case EditorMode::Audio:
        return QStringLiteral("Audio");
    case EditorMode::Video:
        return QStringLiteral("Video");
    case EditorMode::Trim:
        return QStringLiteral("Trim");
    case EditorMode::Split:
        return QStringLiteral("Split");
    case EditorMode::Crop:
        return QStringLiteral("Crop");
    case EditorMode::Join:
        return QStringLiteral("Join");
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return {};
}

std::optional<EditorMode> EditorModes::fromRawValue(const QString& raw)
{
    for (EditorMode mode : kAll) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

bool EditorModes::appliesToEveryFile(EditorMode mode)
{
    return mode == EditorMode::Audio || mode == EditorMode::Video || mode == EditorMode::Crop;
}

int EditorTurns::rawValue(EditorTurn turn)
{
    return static_cast<int>(turn);
}

std::optional<EditorTurn> EditorTurns::fromRawValue(int degrees)
{
    // Angles aren't wrapped: 270 gives Left, but -90 and 360 match no turn and give nullopt.
    for (EditorTurn turn : kAll) {
        if (rawValue(turn) == degrees)
            return turn;
    }
    return std::nullopt;
}

} // namespace varnel
