#pragma once

#include <QObject>
#include <QVariant>

namespace varnel {

// The two process-wide notices that steer the main window's workspace without holding its
// router: "varnel.openWorkspace" (object: the workspace id as a string; user info: the segment
// id under "segmentID", or no user info) and "varnel.togglePalette". Menus, the video session
// and pages post them; the workspace shell's router answers. Main thread only.
class WorkspaceNotifications : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kOpenWorkspaceName = "varnel.openWorkspace";
    static constexpr const char* kTogglePaletteName = "varnel.togglePalette";
    static constexpr const char* kSegmentIDKey = "segmentID";

    static WorkspaceNotifications& shared();

    static void postOpenWorkspace(const QVariant& object, const QVariantMap& userInfo = {});
    // The usual form: a workspace id and, when given, a segment id.
    static void postOpenWorkspace(const QString& workspaceID, const QString& segmentID);
    static void postTogglePalette();

signals:
    void openWorkspace(const QVariant& object, const QVariantMap& userInfo);
    void togglePalette();

private:
    WorkspaceNotifications() = default;
};

} // namespace varnel
