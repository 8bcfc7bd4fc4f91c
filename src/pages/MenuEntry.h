#pragma once

#include <QList>
#include <QString>

#include <functional>

class QMenu;

namespace varnel {

// One entry of a context menu as plain data, so menus are decided (and tested) apart from
// the widgets: an item with its action, a submenu, or a divider. Items are shown or left out,
// never disabled.
struct MenuEntry {
    enum class Kind { Item, Submenu, Divider };
    Kind kind = Kind::Item;
    QString title;
    std::function<void()> action;
    QList<MenuEntry> children; // of a submenu
    // A title taken from data (a file, tag or playlist name): shown verbatim.
    bool titleIsData = false;

    static MenuEntry item(const QString& title, std::function<void()> action, bool titleIsData = false)
    {
        return MenuEntry{Kind::Item, title, std::move(action), {}, titleIsData};
    }
    static MenuEntry submenu(const QString& title, QList<MenuEntry> children)
    {
        return MenuEntry{Kind::Submenu, title, {}, std::move(children), false};
    }
    static MenuEntry divider() { return MenuEntry{Kind::Divider, {}, {}, {}, false}; }
};

// The titles of the entries in order, dividers as "-" and submenus as their title followed by
// their children's titles in brackets: "Play Folder", "-", "Add to Playlist[Mix,-,New Playlist]".
QStringList menuOutline(const QList<MenuEntry>& entries);
// The first item titled `title` at any depth; null when none.
const MenuEntry* findMenuItem(const QList<MenuEntry>& entries, const QString& title);
// Fills `menu` with the entries; every "&" of a title is doubled, so none becomes a mnemonic.
void fillMenu(QMenu* menu, const QList<MenuEntry>& entries);

} // namespace varnel
