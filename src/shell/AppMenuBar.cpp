/*
 * Builds the menus once from command tables, then rewrites the same actions in place, so a row's
 * position ties together its command, its action and the id it last showed. A click goes from the
 * action through triggerRow() and run() to a function in m_actions. The workspace menu is made
 * elsewhere and takes no part in this: refresh() does not touch it. install() connects the
 * functions and the state reader to the application's shared objects and refreshes on their
 * signals.
 */
#include "shell/AppMenuBar.h"

#include "playback/NowPlayingHub.h"
#include "playback/PlayerModel.h"
#include "shell/AppUpdater.h"
#include "shell/MainWindowKeeper.h"
#include "shell/ShellLinks.h"
#include "shell/WindowRegistry.h"
#include "shell/WorkspaceMenu.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace varnel {
namespace {

// Calling an empty std::function throws, so an action that was not set is skipped here.
void call(const std::function<void()>& function)
{
    if (function)
        function();
}

} // namespace

// The order of these calls is the order of the menus on the bar. addMenu() sets neither shortcuts
// nor enabled states, so the closing refresh() is needed before the keys work.
AppMenuBar::AppMenuBar(QMenuBar* menuBar, AppMenuActions actions, std::function<AppMenuState()> readState)
    : QObject(menuBar)
    , m_actions(std::move(actions))
    , m_readState(std::move(readState))
{
    addMenu(menuBar, QString::fromLatin1(AppMenuCommands::kApplicationMenuTitle), &AppMenuCommands::applicationMenu);
    addMenu(menuBar, QString::fromLatin1(AppMenuCommands::kPlayerMenuTitle), &AppMenuCommands::playerMenu);
    QMenu* workspace = makeWorkspaceMenu(menuBar);
    menuBar->addMenu(workspace);
    // Listed for menus() but given no MenuTable, so action() does not find its items.
    m_menus.append(workspace);
    addMenu(menuBar, QString::fromLatin1(AppMenuCommands::kHelpMenuTitle),
            [](const AppMenuState&) { return AppMenuCommands::helpMenu(); });
    refresh();
}

QMenu* AppMenuBar::addMenu(QMenuBar* menuBar, const QString& title, TableFunction table)
{
    auto* menu = new QMenu(title, menuBar);
    menuBar->addMenu(menu);
    m_menus.append(menu);

    MenuTable entry;
    entry.table = std::move(table);
    // The index the entry will have once it is pushed below. The click handler captures this index
    // and not a reference, because a later push_back may move the entries.
    const qsizetype tableIndex = qsizetype(m_tables.size());
    const QList<AppMenuCommand> rows = entry.table(m_readState ? m_readState() : AppMenuState{});
    for (qsizetype row = 0; row < rows.size(); ++row) {
        QAction* action = rows[row].isSeparator() ? menu->addSeparator() : menu->addAction(rows[row].title);
        if (!rows[row].isSeparator())
            connect(action, &QAction::triggered, this, [this, tableIndex, row] { triggerRow(tableIndex, row); });
        // Separators are stored too, so that a row number means the same item in the table, in
        // `actions` and in `ids`.
        entry.actions.append(action);
        entry.ids.append(rows[row].id);
    }
    m_tables.push_back(std::move(entry));
    connect(menu, &QMenu::aboutToShow, this, &AppMenuBar::refresh);
    return menu;
}

void AppMenuBar::refresh()
{
    // Read once for the whole pass, so that all tables describe the same moment.
    const AppMenuState state = m_readState ? m_readState() : AppMenuState{};
    for (MenuTable& entry : m_tables) {
        const QList<AppMenuCommand> rows = entry.table(state);
        // Every table has the same rows in every state; only titles, keys and states change.
        Q_ASSERT(rows.size() == entry.actions.size());
        // The second bound keeps the index in range where Q_ASSERT is compiled out.
        for (qsizetype row = 0; row < rows.size() && row < entry.actions.size(); ++row) {
            QAction* action = entry.actions[row];
            // The id changes together with the title. When the picture leaves inline, row 4 of the
            // player menu goes from PopOutVideo to BringBackVideo, and a click then calls
            // popInVideo.
            entry.ids[row] = rows[row].id;
            if (rows[row].isSeparator())
                continue;
            action->setText(rows[row].title);
            action->setShortcut(rows[row].shortcut);
            action->setEnabled(rows[row].enabled);
        }
    }
}

QAction* AppMenuBar::action(AppMenuCommandID id) const
{
    // Several rows carry this id, so it names no single action.
    if (id == AppMenuCommandID::Separator)
        return nullptr;
    for (const MenuTable& entry : m_tables) {
        // Searches what the rows showed at the last refresh: while the shared row reads "Bring
        // Back Video", asking for PopOutVideo gives null.
        const qsizetype row = entry.ids.indexOf(id);
        if (row >= 0)
            return entry.actions[row];
    }
    return nullptr;
}

void AppMenuBar::triggerRow(qsizetype tableIndex, qsizetype row) const
{
    // Runs the id stored by the last refresh and does not read the state again, so the command
    // matches the title the user saw.
    const MenuTable& entry = m_tables[size_t(tableIndex)];
    if (!entry.actions[row]->isEnabled())
        return;
    run(entry.ids[row]);
}

void AppMenuBar::run(AppMenuCommandID id) const
{
    switch (id) {
    case AppMenuCommandID::Separator:
        break;
    case AppMenuCommandID::About:
        if (m_actions.openWindow)
            m_actions.openWindow(QString::fromLatin1(WindowRegistry::kAbout));
        break;
    case AppMenuCommandID::Help:
        if (m_actions.openWindow)
            m_actions.openWindow(QString::fromLatin1(WindowRegistry::kHelp));
        break;
    case AppMenuCommandID::CheckForUpdates:
        call(m_actions.checkForUpdates);
        break;
    case AppMenuCommandID::Settings:
        call(m_actions.openSettings);
        break;
    case AppMenuCommandID::Quit:
        call(m_actions.quit);
        break;
    case AppMenuCommandID::BookmarkThisMoment:
        call(m_actions.bookmarkThisMoment);
        break;
    case AppMenuCommandID::SecureMode:
        call(m_actions.toggleSecureMode);
        break;
    case AppMenuCommandID::PopOutVideo:
        call(m_actions.popOutVideo);
        break;
    case AppMenuCommandID::BringBackVideo:
        call(m_actions.popInVideo);
        break;
    case AppMenuCommandID::FullScreenVideo:
        call(m_actions.toggleFullScreenVideo);
        break;
    case AppMenuCommandID::StopVideo:
        call(m_actions.stopVideo);
        break;
    }
}

AppMenuBar* AppMenuBar::install(QMainWindow& window, WindowRegistry& registry, std::function<void()> openSettings,
                                VideoMenuCommands video)
{
    AppMenuActions actions;
    // Held by reference, so the registry must outlive the menu bar.
    actions.openWindow = [&registry](const QString& id) { registry.open(id); };
    actions.openSettings = std::move(openSettings);
    actions.quit = [] { MainWindowKeeper::shared().quitApplication(); };
    actions.checkForUpdates = [] { AppUpdater::shared().checkForUpdates(); };
    actions.bookmarkThisMoment = [] { PlayerModel::shared().bookmarkCurrentPosition(); };
    actions.toggleSecureMode = [] {
        // Looked up at each click, so the link in place at that moment is the one used; without a
        // link the item does nothing.
        SecureModeLink* secure = ShellLinks::shared().secure;
        if (!secure)
            return;
        if (secure->isActive())
            secure->exit();
        else
            secure->enter();
    };
    actions.popOutVideo = std::move(video.popOut);
    actions.popInVideo = std::move(video.popIn);
    actions.toggleFullScreenVideo = std::move(video.toggleFullScreen);
    actions.stopVideo = std::move(video.stop);

    // Captures nothing and asks the shared objects on each call. Without a video link the
    // presentation keeps its inline default, so the row reads "Pop Out Video".
    auto readState = [] {
        AppMenuState state;
        state.canCheckForUpdates = AppUpdater::shared().canCheckForUpdates();
        state.activeSource = NowPlayingHub::shared().core().source();
        if (VideoSessionLink* link = ShellLinks::shared().video)
            state.presentation = link->presentation();
        return state;
    };

    // Owned by the window's menu bar. As the receiver of the connections below, it also ends them
    // when it is destroyed.
    auto* menus = new AppMenuBar(window.menuBar(), std::move(actions), readState);
    connect(&AppUpdater::shared(), &AppUpdater::canCheckForUpdatesChanged, menus, &AppMenuBar::refresh);
    connect(&NowPlayingHub::shared(), &NowPlayingHub::changed, menus, &AppMenuBar::refresh);
    // Connected only if the link exists by now, which is why the links must be set before
    // install() runs.
    if (VideoSessionLink* link = ShellLinks::shared().video)
        connect(link, &VideoSessionLink::changed, menus, &AppMenuBar::refresh);
    return menus;
}

} // namespace varnel
