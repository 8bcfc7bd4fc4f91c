#pragma once

#include "shell/TrayMenu.h"

#include <QObject>
#include <QPoint>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QMenu;

namespace varnel {

class NowPlayingHub;
class SecureModeLink;

// The tray (menu-bar) item: a "music.note" icon whose menu is rebuilt from the hub each time
// it opens (TrayMenu::build) and whose items drive the active player, the bookmark, Secure
// Mode, the main window and quitting. A left click opens the menu as a right click does. Made once when the main window's content is first shown
// and kept for the run. Without a system tray the menu still exists (for tests and for a tray
// that appears later) but no icon shows.
//
// Main thread only; the hub and the links must outlive the controller.
class MenuBarController : public QObject {
    Q_OBJECT
public:
    // What the items do beyond the hub; each defaults to the shared model's call.
    struct Actions {
        std::function<void()> bookmark;     // PlayerModel::shared().bookmarkCurrentPosition()
        std::function<void()> openApp;      // MainWindowKeeper::shared().showMainWindow()
        std::function<void()> quit;         // MainWindowKeeper::shared().quitApplication()
    };

    MenuBarController(NowPlayingHub& hub, SecureModeLink& secure, Actions actions = {}, QObject* parent = nullptr);
    ~MenuBarController() override;

    QMenu* menu() const { return m_menu.get(); }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    // Rebuilds the menu from the state now (the menu does this itself as it opens).
    void rebuildMenu();
    void perform(TrayAction action);
    // The tray icon was clicked: a left click (Trigger) opens the menu at `at`; the desktop
    // opens it itself for a right click.
    void iconActivated(QSystemTrayIcon::ActivationReason reason, QPoint at);

private:
    NowPlayingHub& m_hub;
    SecureModeLink& m_secure;
    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_tray = nullptr;
};

} // namespace varnel
