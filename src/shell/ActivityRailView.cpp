/*
 * Keeps a rail of workspaces and the router in step. A choice in the rail asks the router to open
 * that workspace, and the router's change signal sets the rail's selection, so a switch made
 * elsewhere shows here too. The view holds the router by reference, so the router has to outlive
 * it.
 */
#include "shell/ActivityRailView.h"

#include "shell/WorkspaceRouter.h"
#include "sharedui/OlvexActivityRail.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexTheme.h"

#include <QIcon>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace varnel {

ActivityRailView::ActivityRailView(const QList<Workspace>& workspaces, WorkspaceRouter& router,
                                   std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent)
    , m_router(router)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_rail = new olvex::OlvexActivityRail(this);
    layout->addWidget(m_rail);

    // The workspaces are copied into rail items once; later changes to the caller's list aren't
    // followed.
    QList<olvex::OlvexRailItem> items;
    for (const Workspace& workspace : workspaces)
        items.append(olvex::OlvexRailItem{workspace.id, workspace.title, workspace.systemImage});
    m_rail->setItems(items);
    m_rail->setBadge(olvex::OlvexRailBadge{QStringLiteral("Olvex"), olvex::OlvexTheme::accent(this), QStringLiteral("Made by Olvex Works")});
    m_rail->setKeyboardShortcuts(false);

    auto* gear = new QToolButton;
    gear->setFixedSize(40, 40);
    gear->setAutoRaise(true);
    gear->setCursor(Qt::PointingHandCursor);
    // Rendered once, with the colour and pixel ratio in force at construction.
    gear->setIcon(QIcon(QPixmap::fromImage(olvex::OlvexIcons::render(
        olvex::OlvexSymbol("gearshape"), QSizeF(18, 18), olvex::OlvexTheme::textSecondary(this), devicePixelRatioF()))));
    gear->setIconSize(QSize(18, 18));
    gear->setToolTip(QStringLiteral("Settings"));
    gear->setAccessibleName(QStringLiteral("Settings"));
    gear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The callback is moved into the lambda and lives as long as the connection; an empty one
    // makes the click do nothing.
    connect(gear, &QToolButton::clicked, this, [openSettings = std::move(openSettings)] {
        if (openSettings)
            openSettings();
    });
    m_settings = gear;
    m_rail->setBottomWidget(gear);

    connect(m_rail, &olvex::OlvexActivityRail::selectionWritten, this, [this](const QString& id) { m_router.open(id); });
    connect(&m_router, &WorkspaceRouter::selectedWorkspaceIDChanged, this, &ActivityRailView::followRouter);
    // The signal reports only later changes, so the selection the router already has is fetched
    // here.
    followRouter();
}

void ActivityRailView::followRouter()
{
    // Reads the router instead of a signal argument, which lets the constructor and the signal
    // share this method.
    m_rail->setSelection(m_router.selectedWorkspaceID());
}

} // namespace varnel
