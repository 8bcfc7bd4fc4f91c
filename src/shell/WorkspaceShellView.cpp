#include "shell/WorkspaceShellView.h"

#include "library/LibraryModel.h"
#include "platform/UserDefaults.h"
#include "playback/NowPlayingHub.h"
#include "playback/PlayerModel.h"
#include "shell/ActivityRailView.h"
#include "shell/CommandPaletteView.h"
#include "shell/StatusBarView.h"
#include "shell/ToolSetupSource.h"
#include "shell/ToolSetupView.h"
#include "shell/WorkspaceRouter.h"
#include "sharedui/OlvexDivider.h"
#include "sharedui/OlvexSegmentBar.h"
#include "sharedui/OlvexTheme.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace varnel {
namespace {

WorkspaceShellView::Models sharedModels()
{
    WorkspaceShellView::Models models;
    models.library = &LibraryModel::shared();
    models.player = &PlayerModel::shared();
    models.hub = &NowPlayingHub::shared();
    models.defaults = &UserDefaults::shared();
    models.links = ShellLinks::shared();
    // Looked up when used: the application may set it after the shell is built.
    models.links.openSettings = [] {
        if (const std::function<void()>& open = ShellLinks::shared().openSettings)
            open();
    };
    models.pages = &WorkspacePages::shared();
    models.launchArguments = QCoreApplication::arguments();
    return models;
}

// A page in a frame that scrolls where the window is too small for it, so the page gives way
// and the status bar under it keeps its height: the smallest window holds every page whole.
QScrollArea* scrollingFrame(QWidget* page, QWidget* parent)
{
    auto* frame = new QScrollArea(parent);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFocusPolicy(Qt::NoFocus);
    frame->setWidgetResizable(true);
    frame->viewport()->setAutoFillBackground(false); // the page paints its own backdrop
    frame->setWidget(page);
    return frame;
}

} // namespace

WorkspaceShellView::WorkspaceShellView(QWidget* parent)
    : WorkspaceShellView(sharedModels(), parent)
{
}

WorkspaceShellView::WorkspaceShellView(Models models, QWidget* parent)
    : QWidget(parent)
    , m_models(std::move(models))
    , m_router(std::make_unique<WorkspaceRouter>(m_models.launchArguments))
{
    // The height is left to the layout (the rail, the header, a scrolling page, the status
    // bar): the main window holds the 980 × 640 with its menu bar inside it, and what the menu
    // bar takes comes out of the page, never out of the status bar.
    setMinimumWidth(kMinimumWidth);
    build();
    m_router->followNotifications();
    connect(m_router.get(), &WorkspaceRouter::selectedWorkspaceIDChanged, this, &WorkspaceShellView::showCurrent);
    connect(m_router.get(), &WorkspaceRouter::segmentSelectionsChanged, this, &WorkspaceShellView::showCurrent);
    connect(m_router.get(), &WorkspaceRouter::isPaletteOpenChanged, this, &WorkspaceShellView::followPalette);
    showCurrent();
    followPalette();
}

WorkspaceShellView::~WorkspaceShellView()
{
    // The palette and the rail hold the router: let them go first.
    delete m_palette;
    delete m_rail;
}

void WorkspaceShellView::build()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_rail = new ActivityRailView(workspaceCatalogue(), *m_router, m_models.links.openSettings, this);
    row->addWidget(m_rail);
    row->addWidget(olvex::olvexDivider(Qt::Vertical, 0.35, this));

    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    m_segmentHeader = new QWidget(this);
    m_segmentHeader->setObjectName(QStringLiteral("segmentHeader"));
    m_segmentHeader->setAttribute(Qt::WA_StyledBackground);
    m_segmentHeader->setStyleSheet(QStringLiteral("#segmentHeader { background: rgba(0, 0, 0, 26); }"));
    auto* header = new QHBoxLayout(m_segmentHeader);
    header->setContentsMargins(16, 8, 16, 8);
    header->setSpacing(12);
    m_segmentBar = new olvex::OlvexSegmentBar(m_segmentHeader);
    header->addWidget(m_segmentBar);
    connect(m_segmentBar, &olvex::OlvexSegmentBar::selectionWritten, this,
            [this](const QString& id) { m_router->rememberSegment(currentWorkspace().id, id); });
    column->addWidget(m_segmentHeader);

    m_pageHost = new QWidget(this);
    m_pageStack = new QStackedLayout(m_pageHost);
    m_pageStack->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_pageHost, 1);
    column->addWidget(olvex::olvexDivider(Qt::Horizontal, 0.35, this));

    StatusBarActions actions;
    actions.openNowPlaying = [this] { m_router->open(QStringLiteral("now-playing"), QStringLiteral("now-playing.main")); };
    actions.openLibrary = [this] { m_router->open(QStringLiteral("library")); };
    actions.openRadio = [this] { m_router->open(QStringLiteral("now-playing"), QStringLiteral("now-playing.radio")); };
    actions.openTools = [this] { presentToolsSheet(); };
    actions.openSettings = m_models.links.openSettings;
    m_statusBar = new StatusBarView(*m_models.library, *m_models.player, *m_models.links.tools, actions, *m_models.links.secure,
                                    *m_models.hub, *m_models.links.video, *m_models.links.server, *m_models.links.prepare,
                                    *m_models.defaults, this);
    column->addWidget(m_statusBar);
    row->addLayout(column, 1);
}

const Workspace& WorkspaceShellView::currentWorkspace() const
{
    return workspaceForID(m_router->selectedWorkspaceID());
}

void WorkspaceShellView::showCurrent()
{
    const Workspace& workspace = currentWorkspace();
    const std::optional<QString> selected = m_router->selectedSegment(workspace);
    const WorkspaceSegment* segment = &workspace.segments.first();
    for (const WorkspaceSegment& candidate : workspace.segments) {
        if (selected && candidate.id == *selected)
            segment = &candidate;
    }

    m_segmentHeader->setVisible(workspace.segments.size() >= 2);
    QList<olvex::OlvexSegment> segments;
    for (const WorkspaceSegment& each : workspace.segments)
        segments.append(olvex::OlvexSegment{each.id, each.title});
    if (m_segmentBar->segments() != segments)
        m_segmentBar->setSegments(segments);
    m_segmentBar->setSelection(segment->id);

    if (segment->id == m_shownSegmentID && m_page)
        return;
    // A page built once stays alive (hidden in the stack) so its scroll position, selection
    // and unsaved choices survive a switch to another page and back.
    QPointer<QScrollArea>& frame = m_builtPages[segment->id];
    if (!frame || !frame->widget()) {
        delete frame; // its page was deleted from outside: built afresh
        WorkspacePageContext context;
        context.library = m_models.library;
        context.links = &m_models.links;
        context.drillDown = [this](const QString& name) { drillDown(name); };
        frame = scrollingFrame(m_models.pages->build(segment->id, segment->title, workspace.systemImage, context), m_pageHost);
        m_pageStack->addWidget(frame);
    }
    m_page = frame->widget();
    m_pageStack->setCurrentWidget(frame);
    m_shownSegmentID = segment->id;
    m_shownWorkspaceID = workspace.id;
}

void WorkspaceShellView::drillDown(const QString& name)
{
    m_models.library->setFilterQuery(name);
    m_router->open(QStringLiteral("library"), QStringLiteral("library.songs"));
}

void WorkspaceShellView::presentToolsSheet()
{
    if (m_toolsSheet) {
        m_toolsSheet->raise();
        return;
    }
    auto* sheet = new ToolSetupView(*m_models.links.tools, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_toolsSheet = sheet;
    sheet->open();
}

void WorkspaceShellView::followPalette()
{
    if (m_router->isPaletteOpen() && !m_palette) {
        m_palette = new CommandPaletteView(*m_router, this);
        m_palette->setGeometry(rect());
        m_palette->show();
        m_palette->raise();
        m_palette->setFocus(Qt::ShortcutFocusReason);
    } else if (!m_router->isPaletteOpen() && m_palette) {
        m_palette->hide();
        m_palette->deleteLater();
        m_palette = nullptr;
    }
}

void WorkspaceShellView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_palette)
        m_palette->setGeometry(rect());
}

void WorkspaceShellView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_rescanAsked)
        return;
    m_rescanAsked = true;
    m_models.library->rescanIfStale();
    emit staleRescanRequested();
}

} // namespace varnel
