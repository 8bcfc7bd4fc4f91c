/*
 * Turns the command table into a QMenu whose actions call back into WorkspaceMenuCommands.
 */
#include "shell/WorkspaceMenu.h"

#include "shell/WorkspaceMenuCommands.h"

#include <QAction>
#include <QMenu>

namespace varnel {

QMenu* makeWorkspaceMenu(QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("Workspace"), parent);
    for (const WorkspaceMenuItem& item : WorkspaceMenuCommands::items()) {
        QAction* action = menu->addAction(item.target.title);
        action->setShortcut(item.shortcut);
        // Copied for the lambda, because item refers into the temporary list returned by items,
        // which is gone after the loop. The target must still exist when the action is triggered
        // later.
        const WorkspaceMenuTarget target = item.target;
        QObject::connect(action, &QAction::triggered, menu, [target] { WorkspaceMenuCommands::trigger(target); });
    }
    menu->addSeparator();
    QAction* palette = menu->addAction(QString::fromLatin1(WorkspaceMenuCommands::kPaletteTitle));
    palette->setShortcut(WorkspaceMenuCommands::paletteShortcut());
    QObject::connect(palette, &QAction::triggered, menu, [] { WorkspaceMenuCommands::triggerPalette(); });
    return menu;
}

} // namespace varnel
