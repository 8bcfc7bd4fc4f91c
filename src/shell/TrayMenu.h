#pragma once

#include "playback/NowPlayingHubCore.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QMenu;

namespace varnel {

// The tray (menu-bar) item's menu as data, built afresh each time the menu opens from the
// hub's state at that moment. Pure; any thread.

enum class TrayAction { None, TogglePlayPause, Next, Previous, Bookmark, ToggleSecureMode, OpenApp, Quit };

struct TrayMenuEntry {
    bool separator = false;
    QString title;
    QString symbol; // empty: no image
    TrayAction action = TrayAction::None;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    friend bool operator==(const TrayMenuEntry&, const TrayMenuEntry&) = default;
};

// What the menu reads: the hub's source and its active source's members, and Secure Mode.
struct TrayMenuFacts {
    NowPlayingHubCore::Source source = NowPlayingHubCore::Source::None;
    std::optional<QString> title;
    std::optional<QString> subtitle;
    bool isPlaying = false;
    bool canNext = false;
    bool canPrevious = false;
    bool secureActive = false;

    static TrayMenuFacts of(const NowPlayingHubCore& core, bool secureActive);
};

namespace TrayMenu {
inline constexpr const char* kOpenTitle = "Open Olvex Varnel Media Player";
inline constexpr const char* kQuitTitle = "Quit Olvex Varnel Media Player";

// The title, then " — " and the non-empty subtitle and the kind ("Radio", "Video"; none for
// music) joined by " · "; the title alone when both are empty.
QString nowPlayingLine(const TrayMenuFacts& facts);

// "Nothing playing" (disabled) without a title; otherwise the line (disabled), a separator,
// Pause/Play, Next and Previous when the source can, and "Bookmark This Moment" only for the
// claimed music player. Then always a separator, "Secure Mode" (checked while on), "Open …",
// a separator and "Quit …".
std::vector<TrayMenuEntry> build(const TrayMenuFacts& facts);

// Replaces the menu's items by `entries`; `trigger` runs with an item's action when chosen.
// Main thread.
void fill(QMenu& menu, const std::vector<TrayMenuEntry>& entries, const std::function<void(TrayAction)>& trigger);
} // namespace TrayMenu

} // namespace varnel
