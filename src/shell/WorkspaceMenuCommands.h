#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <optional>

namespace varnel {

// One entry of the "Workspace" menu.
struct WorkspaceMenuTarget {
    QString title; // shown verbatim
    QString workspaceID;
    std::optional<QString> segmentID; // none: the workspace's remembered segment
    bool operator==(const WorkspaceMenuTarget&) const = default;
};

// One item of the menu as the view builds it: a target and its shortcut.
struct WorkspaceMenuItem {
    WorkspaceMenuTarget target;
    QKeySequence shortcut;
};

// The content of the "Workspace" menu, as data for the menu view. Main thread.
class WorkspaceMenuCommands {
public:
    static constexpr const char* kPaletteTitle = "Command Palette";

    // Library, Now Playing, Playlists, Effects, Convert, then History (Now Playing's History
    // page), in menu order.
    static const QList<WorkspaceMenuTarget>& targets();
    // Each target with Ctrl+1 … Ctrl+9 by its place; a target past the ninth has no key and
    // is left out of the menu.
    static QList<WorkspaceMenuItem> items();
    static QKeySequence paletteShortcut() { return QKeySequence(QStringLiteral("Ctrl+K")); }

    // The items' actions: post "varnel.openWorkspace" (no user info for a target without a
    // segment) or "varnel.togglePalette".
    static void trigger(const WorkspaceMenuTarget& target);
    static void triggerPalette();
};

} // namespace varnel
