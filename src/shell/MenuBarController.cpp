/*
 * Keeps a menu that mirrors the player and Secure Mode, and shows it from a tray icon when the
 * desktop has a tray. Each rebuild gathers the facts, builds the entries and fills the menu with a
 * callback into perform(), which sends the chosen action to the hub's core, the Secure Mode link
 * or one of the replaceable actions.
 */
#include "shell/MenuBarController.h"

#include "playback/NowPlayingHub.h"
#include "playback/PlayerModel.h"
#include "shell/MainWindowKeeper.h"
#include "shell/ShellLinks.h"
#include "sharedui/OlvexIcons.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

namespace varnel {

MenuBarController::MenuBarController(NowPlayingHub& hub, SecureModeLink& secure, Actions actions, QObject* parent)
    : QObject(parent)
    , m_hub(hub)
    , m_secure(secure)
    , m_actions(std::move(actions))
    , m_menu(std::make_unique<QMenu>())
{
    // Unset actions get a default here, so perform() can call them without a test. The shared
    // objects are looked up when the action runs, not now.
    if (!m_actions.bookmark)
        m_actions.bookmark = [] { PlayerModel::shared().bookmarkCurrentPosition(); };
    if (!m_actions.openApp)
        m_actions.openApp = [] { MainWindowKeeper::shared().showMainWindow(); };
    if (!m_actions.quit)
        m_actions.quit = [] { MainWindowKeeper::shared().quitApplication(); };

    connect(m_menu.get(), &QMenu::aboutToShow, this, &MenuBarController::rebuildMenu);
    // Gives the menu its items before it is first opened, and also when there is no tray.
    rebuildMenu();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(this);
        const QImage image = olvex::OlvexIcons::render(olvex::OlvexSymbol("music.note"), QSizeF(22, 22), QColor(235, 240, 250), 2);
        m_tray->setIcon(QIcon(QPixmap::fromImage(image)));
        m_tray->setToolTip(QStringLiteral("Olvex Varnel Media Player"));
        // The icon does not take ownership of the menu; m_menu keeps it.
        m_tray->setContextMenu(m_menu.get());
        connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { iconActivated(reason, QCursor::pos()); });
        m_tray->show();
    }
}

// Defined here, where QMenu is a complete type, as the unique_ptr needs to delete it.
MenuBarController::~MenuBarController() = default;

void MenuBarController::rebuildMenu()
{
    const TrayMenuFacts facts = TrayMenuFacts::of(m_hub.core(), m_secure.isActive());
    TrayMenu::fill(*m_menu, TrayMenu::build(facts), [this](TrayAction action) { perform(action); });
}

void MenuBarController::iconActivated(QSystemTrayIcon::ActivationReason reason, QPoint at)
{
    // Other reasons, such as a right click or a double click, are left alone, and a menu already
    // open is not opened again.
    if (reason == QSystemTrayIcon::Trigger && !m_menu->isVisible())
        m_menu->popup(at);
}

void MenuBarController::perform(TrayAction action)
{
    NowPlayingHubCore& core = m_hub.core();
    switch (action) {
    case TrayAction::None:
        return;
    case TrayAction::TogglePlayPause:
        core.togglePlayPause();
        return;
    case TrayAction::Next:
        core.next();
        return;
    case TrayAction::Previous:
        core.previous();
        return;
    case TrayAction::Bookmark:
        m_actions.bookmark();
        return;
    case TrayAction::ToggleSecureMode:
        // Asks for the state at the click, not the one the menu was built from, in case it changed
        // while the menu was open.
        if (m_secure.isActive())
            m_secure.exit();
        else
            m_secure.enter();
        return;
    case TrayAction::OpenApp:
        m_actions.openApp();
        return;
    case TrayAction::Quit:
        m_actions.quit();
        return;
    }
}

} // namespace varnel
