#pragma once

#include "shell/Workspace.h"

#include <QList>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace olvex {
class OlvexActivityRail;
}

namespace varnel {

class WorkspaceRouter;

// The main window's left rail: one kit rail item per workspace, marked by the router's
// workspace (none for an id outside the catalogue); a click opens that workspace on its
// remembered page through the router (closing the palette). Its foot holds the "Olvex" badge
// and a gear that opens the settings window. The rail adds no Ctrl+digit shortcuts: those
// belong to the Workspace menu.
//
// Main thread only. The router must outlive the view.
class ActivityRailView : public QWidget {
    Q_OBJECT
public:
    ActivityRailView(const QList<Workspace>& workspaces, WorkspaceRouter& router, std::function<void()> openSettings,
                     QWidget* parent = nullptr);

    olvex::OlvexActivityRail* rail() const { return m_rail; }
    QAbstractButton* settingsButton() const { return m_settings; }

private:
    void followRouter();

    WorkspaceRouter& m_router;
    olvex::OlvexActivityRail* m_rail;
    QAbstractButton* m_settings;
};

} // namespace varnel
