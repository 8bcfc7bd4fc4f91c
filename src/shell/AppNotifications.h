#pragma once

#include <QObject>
#include <QVariant>

namespace varnel {

// The process-wide notices through which menus, pages and the video session steer windows they
// do not hold: "varnel.openWorkspace" (object: the workspace id as a string; user info: the
// segment id under "segmentID", or no user info) and "varnel.togglePalette", answered by the
// workspace shell's router, and "varnel.openVideoWindow", answered by the window registry.
// Main thread only.
class AppNotifications : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kOpenWorkspaceName = "varnel.openWorkspace";
    static constexpr const char* kTogglePaletteName = "varnel.togglePalette";
    static constexpr const char* kOpenVideoWindowName = "varnel.openVideoWindow";
    static constexpr const char* kSegmentIDKey = "segmentID";

    static AppNotifications& shared();

    static void postOpenWorkspace(const QVariant& object, const QVariantMap& userInfo = {});
    // The usual form: a workspace id and, when given, a segment id.
    static void postOpenWorkspace(const QString& workspaceID, const QString& segmentID);
    static void postTogglePalette();
    static void postOpenVideoWindow();

signals:
    void openWorkspace(const QVariant& object, const QVariantMap& userInfo);
    void togglePalette();
    void openVideoWindow();

private:
    AppNotifications() = default;
};

} // namespace varnel
