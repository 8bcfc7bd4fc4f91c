// The shell as the program builds it: over the process's shared models, with the history
// page registered, on a first start whose empty library is rescanned.
#include "app/CollectionsPages.h"
#include "app/LibraryPages.h"
#include "app/WorkspacePageBuilders.h"
#include "collections/RadioPlayer.h"
#include "platform/media/TestStreamPlayer.h"
#include "shell/StatusBarView.h"
#include "shell/Workspace.h"
#include "support/TempDir.h"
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
#include <QScrollArea>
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

// The main window at its smallest, 980 × 640, over every page the program builds (the radio
// with a stand-in stream player): each page shows whole, scrolling where it must, over the
// status bar at its full height along the window's bottom.
TEST(SharedShellTest, AtTheSmallestWindowEveryPageShowsWholeOverTheWholeStatusBar)
{
    test::composeSharedServices();
    test::TempDir dir;
    UserDefaults radioDefaults(dir.file(QStringLiteral("radio-defaults.json")));
    RadioPlayer::Services radioServices;
    radioServices.makePlayer = [] { return std::make_unique<media::TestStreamPlayer>(); };
    radioServices.defaults = &radioDefaults;
    radioServices.appSupportFolder = dir.file(QStringLiteral("support"));
    radioServices.music = &PlayerModel::shared();
    radioServices.hub = [] { return &NowPlayingHub::shared(); };
    RadioPlayer radio(std::move(radioServices));
    RadioPlayer::setShared(&radio);
    static NowPlayingVideoSource noVideo;
    WorkspacePages pages;
    registerWorkspacePageBuilders(pages, noVideo);
    registerLibraryPages(pages, {}, {});
    registerCollectionsPages(pages, {});

    WorkspaceShellView::Models models;
    models.library = &LibraryModel::shared();
    models.player = &PlayerModel::shared();
    models.hub = &NowPlayingHub::shared();
    models.defaults = &UserDefaults::shared();
    models.links = ShellLinks::shared();
    models.pages = &pages;
    {
        WorkspaceShellView shell(models);
        shell.resize(WorkspaceShellView::kMinimumWidth, WorkspaceShellView::kMinimumHeight);
        shell.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
        ASSERT_EQ(shell.size(), QSize(980, 640));
        for (const Workspace& workspace : workspaceCatalogue()) {
            for (const WorkspaceSegment& segment : workspace.segments) {
                SCOPED_TRACE(segment.id.toStdString());
                shell.router().open(workspace.id, segment.id);
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                ASSERT_EQ(shell.shownSegmentID(), segment.id);
                StatusBarView* bar = shell.statusBar();
                EXPECT_EQ(bar->height(), bar->minimumHeight());
                EXPECT_GE(bar->height(), 26);
                const QRect barPlace(bar->mapTo(&shell, QPoint(0, 0)), bar->size());
                EXPECT_EQ(barPlace.bottom(), shell.height() - 1);
                // The page: never squeezed below what it needs, and what shows of it ends
                // above the status bar.
                QWidget* page = shell.currentPage();
                ASSERT_NE(page, nullptr);
                EXPECT_GE(page->height(), page->minimumSizeHint().height()) << page->metaObject()->className();
                EXPECT_GE(page->width(), page->minimumSizeHint().width()) << page->metaObject()->className();
                QWidget* shown = page->parentWidget();
                ASSERT_NE(shown, nullptr);
                EXPECT_LE(shown->mapTo(&shell, QPoint(0, shown->height())).y(), barPlace.top());
            }
        }
    }
    RadioPlayer::setShared(nullptr);
}

} // namespace
