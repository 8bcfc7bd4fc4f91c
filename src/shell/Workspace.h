#pragma once

#include <QList>
#include <QString>

namespace varnel {

// One page of a workspace. The shell view builds the page for each segment id.
struct WorkspaceSegment {
    QString id;    // "<workspace id>.<page>", e.g. "library.songs"
    QString title; // label in the segment bar
    bool operator==(const WorkspaceSegment&) const = default;
};

// One of the main window's five workspaces. Values; thread-safe to copy.
struct Workspace {
    QString id; // lower case with hyphens, e.g. "now-playing"
    QString title;
    QString subtitle; // carried, not shown
    QString systemImage; // icon name of the original design, mapped to an icon by the views
    QList<WorkspaceSegment> segments; // display order, never empty in the catalogue

    bool operator==(const Workspace&) const = default;
};

namespace workspace_ids {
inline constexpr const char* kLibrary = "library";
inline constexpr const char* kNowPlaying = "now-playing";
inline constexpr const char* kPlaylists = "playlists";
inline constexpr const char* kEffects = "effects";
inline constexpr const char* kConvert = "convert";
} // namespace workspace_ids

// The five workspaces and their eleven segments, in display order.
const QList<Workspace>& workspaceCatalogue();

// The workspace with `workspaceID`, or the catalogue's first when none has it (an unknown id
// shows Library).
const Workspace& workspaceForID(const QString& workspaceID);

} // namespace varnel
