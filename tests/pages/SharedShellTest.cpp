// The shell as the program builds it: over the process's shared models, with the history
// page registered, on a first start whose empty library is rescanned.
#include "app/CollectionsPages.h"
#include "app/LibraryPages.h"
#include "app/WorkspacePageBuilders.h"
#include "collections/RadioPlayer.h"
#include "platform/media/TestStreamPlayer.h"
#include "shell/StatusBarView.h"
#include "sharedui/OlvexStatusBar.h"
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
#include "shell/AppMenuBar.h"
#include "shell/MainWindowSize.h"
#include "shell/WindowRegistry.h"
#include "support/TestTools.h"
#include "shell/WorkspaceShellView.h"
#include "playback/NowPlayingHub.h"
#include "shell/ShellTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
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

// Runs `test` of this program again with a single offscreen screen of `screen` size (all of it
// usable, as on a 1280 × 720 screen whose 48-pixel panel leaves 1280 × 672).
void runOnScreen(const test::TempDir& dir, const QSize& screen, const QString& test)
{
    const QString config = dir.file(QStringLiteral("screen.json"));
    const QJsonObject geometry{{"name", "laptop"},    {"x", 0},          {"y", 0}, {"width", screen.width()},
                               {"height", screen.height()}, {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}};
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{geometry}}}).toJson());
    file.close();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    environment.insert(QStringLiteral("VARNEL_SCREEN_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    ASSERT_TRUE(child.waitForFinished(300'000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// Every page of `shell` in turn: shown whole, scrolling where it must, over the status bar at
// its full height along the bottom of the window's content, every chip of it whole.
void expectEveryPageOverAWholeStatusBar(QMainWindow& window, WorkspaceShellView& shell)
{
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
            const QRect barPlace(bar->mapTo(&window, QPoint(0, 0)), bar->size());
            EXPECT_EQ(barPlace.bottom(), window.height() - 1);
            // By the real type: a badge of the bar answers to the chip's class name as well.
            for (QWidget* child : bar->findChildren<QWidget*>()) {
                auto* chip = dynamic_cast<olvex::OlvexStatusChip*>(child);
                if (chip && chip->isVisibleTo(bar)) {
                    const QRect chipPlace(chip->mapTo(bar, QPoint(0, 0)), chip->size());
                    EXPECT_TRUE(bar->rect().contains(chipPlace)) << chip->text().toStdString();
                    EXPECT_EQ(chip->height(), chip->sizeHint().height()) << chip->text().toStdString();
                }
            }
            // The page: never squeezed below what it needs, and what shows of it ends
            // above the status bar.
            QWidget* page = shell.currentPage();
            ASSERT_NE(page, nullptr);
            EXPECT_GE(page->height(), page->minimumSizeHint().height()) << page->metaObject()->className();
            EXPECT_GE(page->width(), page->minimumSizeHint().width()) << page->metaObject()->className();
            QWidget* shown = page->parentWidget();
            ASSERT_NE(shown, nullptr);
            EXPECT_LE(shown->mapTo(&window, QPoint(0, shown->height())).y(), barPlace.top());
        }
    }
}

// The main window as the program builds it (the menu bar inside it, over the shell), on a
// 1280 × 720 screen with a 48-pixel panel: the first window, and the window at its smallest,
// 980 × 640 with the menu bar, hold every page (the radio with a stand-in stream player) whole
// over the whole status bar.
TEST(SharedShellTest, TheFirstAndTheSmallestWindowShowEveryPageOverTheWholeStatusBar)
{
    test::TempDir dir;
    if (!qEnvironmentVariableIsSet("VARNEL_SCREEN_CHILD")) {
        runOnScreen(dir, QSize(1280, 672),
                    QStringLiteral("SharedShellTest.TheFirstAndTheSmallestWindowShowEveryPageOverTheWholeStatusBar"));
        return;
    }
    test::composeSharedServices();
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
        QMainWindow window;
        MainWindowSize::applyFirst(window);
        auto* shell = new WorkspaceShellView(models);
        window.setCentralWidget(shell);
        WindowRegistry registry;
        AppMenuBar::install(window, registry, [] {});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        ASSERT_GT(window.menuBar()->height(), 0);
        const QRect available = window.screen()->availableGeometry();
        {
            SCOPED_TRACE("first window");
            EXPECT_TRUE(available.contains(window.frameGeometry()))
                << window.frameGeometry().y() << " + " << window.frameGeometry().height();
            expectEveryPageOverAWholeStatusBar(window, *shell);
        }
        {
            SCOPED_TRACE("smallest window");
            EXPECT_EQ(window.minimumSize(), MainWindowSize::kMinimumSize);
            window.resize(window.minimumSize());
            ASSERT_TRUE(test::waitFor([&] { return window.size() == MainWindowSize::kMinimumSize; }));
            QCoreApplication::processEvents();
            expectEveryPageOverAWholeStatusBar(window, *shell);
        }
    }
    RadioPlayer::setShared(nullptr);
}

} // namespace
