#pragma once

#include "shell/AppMenuCommands.h"

#include <QList>
#include <QObject>

#include <functional>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

namespace varnel {

class WindowRegistry;

// What the menu items do. An empty function makes its item do nothing.
struct AppMenuActions {
    std::function<void(const QString& windowID)> openWindow; // "about", "help"
    std::function<void()> openSettings;
    std::function<void()> quit;
    std::function<void()> checkForUpdates;
    std::function<void()> bookmarkThisMoment;
    std::function<void()> toggleSecureMode; // exits when on, asks to enter when off
    std::function<void()> popOutVideo;
    std::function<void()> popInVideo;
    std::function<void()> toggleFullScreenVideo;
    std::function<void()> stopVideo;
};

// The video session's commands the "Player" menu calls. The video session is not part of the
// build yet: until the application sets these, the items do nothing (they are disabled anyway
// while no video holds the hub).
struct VideoMenuCommands {
    std::function<void()> popOut;
    std::function<void()> popIn;
    std::function<void()> toggleFullScreen;
    std::function<void()> stop;
};

// The main window's menu bar: the application menu, "Player", "Workspace" and "Help", in that
// order, built from AppMenuCommands. Titles and enabled states follow the state read by
// `readState` whenever refresh() runs (the application calls it on every change of the
// updater, the hub and the video session) and each time a menu opens. An item acts on the
// same reading of the state its title was made from, and a disabled item does nothing even
// when triggered directly.
//
// Main thread only. The actions live as long as the menu bar; the object is a child of it.
class AppMenuBar : public QObject {
    Q_OBJECT
public:
    AppMenuBar(QMenuBar* menuBar, AppMenuActions actions, std::function<AppMenuState()> readState);

    // The application's menus on `window`: the windows of `registry`, AppUpdater::shared(),
    // PlayerModel::shared(), NowPlayingHub::shared(), the Secure Mode and video links of
    // ShellLinks::shared(), and `video` for the video commands; refreshed on their changes.
    // Call it after the application has put its real links into ShellLinks::shared().
    static AppMenuBar* install(QMainWindow& window, WindowRegistry& registry, std::function<void()> openSettings,
                               VideoMenuCommands video = {});

    void refresh();
    // The action that shows `id` now (PopOutVideo and BringBackVideo share one), else null.
    QAction* action(AppMenuCommandID id) const;
    QList<QMenu*> menus() const { return m_menus; }

private:
    using TableFunction = std::function<QList<AppMenuCommand>(const AppMenuState&)>;
    // One menu's table and its actions, row for row; `ids` is what each row showed last.
    struct MenuTable {
        TableFunction table;
        QList<QAction*> actions;
        QList<AppMenuCommandID> ids;
    };

    QMenu* addMenu(QMenuBar* menuBar, const QString& title, TableFunction table);
    void triggerRow(qsizetype tableIndex, qsizetype row) const;
    void run(AppMenuCommandID id) const;

    AppMenuActions m_actions;
    std::function<AppMenuState()> m_readState;
    QList<QMenu*> m_menus;
    std::vector<MenuTable> m_tables;
};

} // namespace varnel
