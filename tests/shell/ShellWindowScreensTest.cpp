/*
 * Builds each window with just enough state to draw it and hands it to the screenshot helper;
 * nothing is clicked, and no updater is started. The fixture sets the look for the whole
 * application before a test builds its window. The tests share no windows and can run in any
 * order, each writing pictures under names of its own.
 */
#include "platform/UserDefaults.h"
#include "shell/AboutView.h"
#include "shell/AppMenuBar.h"
#include "shell/AppUpdater.h"
#include "shell/HelpView.h"
#include "shell/LegalAcceptanceModel.h"
#include "shell/LegalView.h"
#include "shell/SettingsView.h"
#include "sharedui/OlvexTheme.h"
#include "support/Screens.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// Renders each of the shell's windows once, in the application's dark look, into
// <build>/tests/shell/screens/<name>.png for review. The checks only catch an empty render.
class ShellWindowScreens : public ::testing::Test {
protected:
    // Policy and signature are set ahead of apply(), which puts the look on the application
    // object. This runs before each test's body, so no window is built in another look.
    ShellWindowScreens()
    {
        olvex::OlvexAppearance::setPolicy(olvex::OlvexAppearancePolicy::darkOnly);
        olvex::OlvexTheme::setSignature(olvex::OlvexSignature::gold);
        olvex::OlvexTheme::apply(*qApp);
    }

    static void render(QWidget& window, const QString& name) { test::saveScreen(window, name); }

    test::TempDir m_dir;
    UserDefaults m_defaults{m_dir.file(QStringLiteral("defaults.json"))};
};

TEST_F(ShellWindowScreens, About)
{
    // Empty hooks will do, since drawing the window opens no link and saves no file.
    AboutView view{ShellWindowHooks{}};
    render(view, QStringLiteral("shell-about"));
}

TEST_F(ShellWindowScreens, Help)
{
    HelpView view;
    render(view, QStringLiteral("shell-help"));
}

TEST_F(ShellWindowScreens, Legal)
{
    LegalView view{ShellWindowHooks{}};
    render(view, QStringLiteral("shell-legal"));
}

// The defaults file is new for each test, so nothing has been accepted and the picture includes
// the legal notice.
TEST_F(ShellWindowScreens, SettingsBeforeAcceptance)
{
    LegalAcceptanceModel legal(m_defaults);
    AppUpdater::Config config;
    // The updater needs an address to count as having a feed. The .invalid ending is reserved and
    // never resolves, so no real server could be reached.
    config.feedUrl = QUrl(QStringLiteral("https://updates.example.invalid/appcast.xml"));
    AppUpdater updater(config, m_defaults);
    SettingsView view(legal, updater, [] { return QStringList(); }, m_defaults);
    render(view, QStringLiteral("shell-settings"));
}

TEST_F(ShellWindowScreens, Menus)
{
    QMenuBar bar;
    // The lambda below keeps its own copy of this state, so every menu is drawn from the same
    // answer, with video as the active source.
    AppMenuState state;
    state.activeSource = NowPlayingHubCore::Source::Video;
    auto* menus = new AppMenuBar(&bar, AppMenuActions{}, [state] { return state; });
    for (QMenu* menu : menus->menus()) {
        // The menu has not been popped up, so it is given its natural size before it is drawn.
        menu->adjustSize();
        // The title becomes part of the file name: "Now Playing" would give
        // shell-menu-now-playing. Two menus with the same title would overwrite each other's
        // picture.
        render(*menu, QStringLiteral("shell-menu-") + menu->title().toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
        menu->hide();
    }
}

} // namespace
} // namespace varnel
