/*
 * Turns a list of menu entries into text, a search result or a real Qt menu. All three functions
 * walk the list in order and call themselves for submenus, so nesting may be of any depth.
 */
#include "pages/MenuEntry.h"

#include <QMenu>

namespace varnel {

QStringList menuOutline(const QList<MenuEntry>& entries)
{
    QStringList outline;
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::Divider:
            outline << QStringLiteral("-");
            break;
        case MenuEntry::Kind::Item:
            outline << entry.title;
            break;
        case MenuEntry::Kind::Submenu:
            outline << entry.title + u'[' + menuOutline(entry.children).join(u',') + u']';
            break;
        }
    }
    return outline;
}

// Searches depth first, so an item inside an earlier submenu wins over a later one at the top
// level. The pointer leads into `entries` and is valid only while that list lives unchanged.
const MenuEntry* findMenuItem(const QList<MenuEntry>& entries, const QString& title)
{
    for (const MenuEntry& entry : entries) {
        if (entry.kind == MenuEntry::Kind::Item && entry.title == title)
            return &entry;
        if (entry.kind == MenuEntry::Kind::Submenu)
            if (const MenuEntry* found = findMenuItem(entry.children, title))
                return found;
    }
    return nullptr;
}

void fillMenu(QMenu* menu, const QList<MenuEntry>& entries)
{
    for (const MenuEntry& entry : entries) {
        QString title = entry.title;
        title.replace(u'&', QStringLiteral("&&"));
        switch (entry.kind) {
        case MenuEntry::Kind::Divider:
            menu->addSeparator();
            break;
        case MenuEntry::Kind::Item: {
            QAction* action = menu->addAction(title);
            // The action is copied into the connection, so the entries may be destroyed once the
            // menu is filled.
            QObject::connect(action, &QAction::triggered, menu, [run = entry.action] {
                if (run)
                    run();
            });
            break;
        }
        case MenuEntry::Kind::Submenu:
            fillMenu(menu->addMenu(title), entry.children);
            break;
        }
    }
}

} // namespace varnel
