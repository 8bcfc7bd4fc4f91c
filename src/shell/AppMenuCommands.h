#pragma once

#include "playback/NowPlayingHubCore.h"
#include "playback/PlaybackPresentation.h"

#include <QKeySequence>
#include <QList>
#include <QString>

namespace varnel {

// The items of the main window's own menus, as data: the application menu, the "Player" menu
// and the "Help" menu. The "Workspace" menu is WorkspaceMenuCommands'. Pure functions of the
// state they are given; the menu bar (AppMenuBar) turns them into actions. Any thread.
enum class AppMenuCommandID {
    Separator,
    About,
    CheckForUpdates,
    Settings,
    Quit,
    Help,
    BookmarkThisMoment,
    SecureMode,
    PopOutVideo,   // shown while the picture is inline
    BringBackVideo, // shown in every other presentation, in the same place
    FullScreenVideo,
    StopVideo,
};

struct AppMenuCommand {
    AppMenuCommandID id = AppMenuCommandID::Separator;
    QString title;         // empty for a separator
    QKeySequence shortcut; // empty: no key
    bool enabled = true;

    bool isSeparator() const { return id == AppMenuCommandID::Separator; }
};

// What the items' titles and enabled states depend on.
struct AppMenuState {
    bool canCheckForUpdates = false;                        // AppUpdater::canCheckForUpdates()
    NowPlayingHubCore::Source activeSource = NowPlayingHubCore::Source::None; // the hub's source
    PlaybackPresentation presentation = PlaybackPresentation::inlinePresentation(); // the video's
};

namespace AppMenuCommands {

inline constexpr const char* kApplicationMenuTitle = "Olvex Varnel";
inline constexpr const char* kPlayerMenuTitle = "Player";
inline constexpr const char* kHelpMenuTitle = "Help";

// "About Olvex Varnel Media Player" (no key, always enabled), "Check for Updates…" (no key,
// enabled only while a check can start), then the desktop's own "Settings…" (Ctrl+,) and
// "Quit" (Ctrl+Q), which Linux does not put in an application menu by itself.
QList<AppMenuCommand> applicationMenu(const AppMenuState& state);

// "Bookmark This Moment" (Ctrl+B), "Secure Mode" (Ctrl+Shift+L), then "Pop Out Video" while
// the picture is inline or "Bring Back Video" otherwise (Ctrl+Alt+P), "Full Screen Video"
// (F11, the desktop's full-screen key) and "Stop" (Ctrl+.); the last three enabled only while the hub's active
// source is the video player.
QList<AppMenuCommand> playerMenu(const AppMenuState& state);

// "Olvex Varnel Media Player Help" on Ctrl+?.
QList<AppMenuCommand> helpMenu();

} // namespace AppMenuCommands
} // namespace varnel
