#pragma once

#include <QString>

#include <array>
#include <optional>

namespace varnel {

// The editor's six modes, in the order of the page's tabs. The raw value is the tab's text.
enum class EditorMode { Audio, Video, Trim, Split, Crop, Join };

namespace EditorModes {
inline constexpr std::array kAll{EditorMode::Audio, EditorMode::Video, EditorMode::Trim,
                                 EditorMode::Split, EditorMode::Crop,  EditorMode::Join};

QString rawValue(EditorMode mode); // "Audio", "Video", "Trim", "Split", "Crop", "Join"
// Exact, case-sensitive match of a raw value.
std::optional<EditorMode> fromRawValue(const QString& raw);
// Audio, Video and Crop can act on every listed file at once (the model's applyToAll).
bool appliesToEveryFile(EditorMode mode);
} // namespace EditorModes

// The turn of a crop; the raw value is the clockwise angle in degrees.
enum class EditorTurn { None = 0, Right = 90, UpsideDown = 180, Left = 270 };

namespace EditorTurns {
inline constexpr std::array kAll{EditorTurn::None, EditorTurn::Right, EditorTurn::UpsideDown, EditorTurn::Left};

int rawValue(EditorTurn turn);
// Only exactly 0, 90, 180 or 270.
std::optional<EditorTurn> fromRawValue(int degrees);
} // namespace EditorTurns

} // namespace varnel
