// The shell as the program builds it: over the process's shared models, with the history
// page registered, on a first start whose empty library is rescanned.
#include "app/WorkspacePageBuilders.h"
#include "pages/HistoryPage.h"
#include "pages/NowPlayingVideoSource.h"
#include "pages/RecentlyPlayedList.h"
#include "shell/MainWindowKeeper.h"
#include "shell/MenuBarController.h"
#include "shell/ShellLinks.h"
#include "shell/WorkspaceRouter.h"
#include "shell/ActivityRailView.h"
#include "shell/WorkspaceShellView.h"
#include "playback/NowPlayingHub.h"
#include "shell/ShellTestSupport.h"

#include <QMainWindow>
#include <QAbstractButton>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

TEST(SharedShellTest, BuildsOverTheSharedModelsAndShowsTheRegisteredHistoryPage)
{
    test::composeSharedServices();
    static NowPlayingVideoSource noVideo;
    registerWorkspacePageBuilders(WorkspacePages::shared(), noVideo);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Olvex Varnel Media Player"));
    auto* shell = new WorkspaceShellView;
    window.setCentralWidget(shell);
    MainWindowKeeper::shared().adopt(&window);
    MenuBarController tray(NowPlayingHub::shared(), *ShellLinks::shared().secure);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    shell->router().open(QStringLiteral("now-playing"), QStringLiteral("now-playing.history"));
    auto* page = qobject_cast<HistoryPage*>(shell->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->list()->isShowingEmptyState());

    emit tray.menu()->aboutToShow();
    EXPECT_EQ(tray.menu()->actions().first()->text(), QStringLiteral("Nothing playing"));
}

// The application sets the settings opener after a returning user's shell is already built:
// the rail's gear still reaches it.
TEST(SharedShellTest, GearOpensSettingsSetAfterTheShellWasBuilt)
{
    ShellLinks& links = ShellLinks::shared();
    const std::function<void()> before = links.openSettings;
    links.openSettings = nullptr;
    test::composeSharedServices();
    WorkspaceShellView shell;
    int opened = 0;
    links.openSettings = [&opened] { ++opened; };
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    QTest::mouseClick(shell.railView()->settingsButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    links.openSettings = before;
}

} // namespace
