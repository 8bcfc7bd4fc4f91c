#pragma once

#include "shell/CommandPaletteView.h"
#include "shell/ShellLinks.h"
#include "shell/ToolSetupView.h"
#include "shell/Workspace.h"
#include "shell/WorkspacePages.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

class QFrame;
class QScrollArea;
class QStackedLayout;

namespace olvex {
class OlvexSegmentBar;
}

namespace varnel {

class ActivityRailView;
class LibraryModel;
class NowPlayingHub;
class PlayerModel;
class StatusBarView;
class UserDefaults;
class WorkspaceRouter;

// The main window's content once the legal documents are accepted: the activity rail, the
// current workspace's segment bar (for workspaces of two or more pages) over its page, and
// the status bar; the command palette over everything while the router says it is open; the
// Tools sheet on request. It owns the one WorkspaceRouter and answers "varnel.openWorkspace"
// and "varnel.togglePalette". When it is first shown it asks the library for its stale rescan
// (the library waits 3 s and rescans only when it has no tracks or its last scan is missing,
// in the future or a day old).
//
// A page is built when its segment first comes on screen and kept, hidden, while other
// segments show, so it comes back as it was left; pages follow their models themselves. Where
// the window is too small for a page, the page scrolls and the status bar keeps its height;
// the view asks only for the width of the window's minimum, and the window (MainWindowSize)
// holds the height with its menu bar.
// Main thread only; the models must outlive the view.
class WorkspaceShellView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 980;

    struct Models {
        LibraryModel* library = nullptr;
        PlayerModel* player = nullptr;
        NowPlayingHub* hub = nullptr;
        // The settings file the player and the pages write (the status bar says when a save failed).
        UserDefaults* defaults = nullptr;
        ShellLinks links;
        WorkspacePages* pages = nullptr;
        QStringList launchArguments;
    };

    // Over the shared models, ShellLinks::shared(), WorkspacePages::shared() and the process's
    // arguments.
    explicit WorkspaceShellView(QWidget* parent = nullptr);
    WorkspaceShellView(Models models, QWidget* parent = nullptr);
    ~WorkspaceShellView() override;

    WorkspaceRouter& router() const { return *m_router; }
    // The workspace whose id the router holds, else the catalogue's first.
    const Workspace& currentWorkspace() const;
    // The segment shown now.
    QString shownSegmentID() const { return m_shownSegmentID; }
    QWidget* currentPage() const { return m_page; }

    ActivityRailView* railView() const { return m_rail; }
    olvex::OlvexSegmentBar* segmentBar() const { return m_segmentBar; }
    QWidget* segmentHeader() const { return m_segmentHeader; }
    StatusBarView* statusBar() const { return m_statusBar; }
    CommandPaletteView* palette() const { return m_palette; }
    ToolSetupView* toolsSheet() const { return m_toolsSheet; }
    bool isToolsSheetPresented() const { return m_toolsSheet != nullptr; }

    // Sets the library's filter to `name` and shows Library's Songs page.
    void drillDown(const QString& name);
    void presentToolsSheet();

signals:
    // The first show asked the library for its stale rescan.
    void staleRescanRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void showCurrent();
    void followPalette();

    Models m_models;
    std::unique_ptr<WorkspaceRouter> m_router;
    ActivityRailView* m_rail = nullptr;
    QWidget* m_segmentHeader = nullptr;
    olvex::OlvexSegmentBar* m_segmentBar = nullptr;
    QWidget* m_pageHost = nullptr;
    QStackedLayout* m_pageStack = nullptr;
    // The pages built so far, by segment id, each in its scrolling frame in m_pageHost.
    QHash<QString, QPointer<QScrollArea>> m_builtPages;
    QWidget* m_page = nullptr;
    QString m_shownSegmentID;
    QString m_shownWorkspaceID;
    StatusBarView* m_statusBar = nullptr;
    QPointer<CommandPaletteView> m_palette;
    QPointer<ToolSetupView> m_toolsSheet;
    bool m_rescanAsked = false;
};

} // namespace varnel
