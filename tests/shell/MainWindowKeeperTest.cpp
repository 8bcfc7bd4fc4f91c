/*
 * Checks that closing the main window only puts it away, and that the keeper later brings the same
 * window back. The tray, the video window and the reopen request reach the keeper as callbacks, so
 * a test can set up its situation without a real tray. In each test the windows are declared after
 * the keeper and so are destroyed before it.
 */
#include "shell/MainWindowKeeper.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// The last two flags are the expected result of a close: hidden when a tray can bring the window
// back, otherwise minimised so that it stays within reach.
struct CloseCase {
    const char* name;
    bool trayAvailable;
    bool hidden;
    bool minimised;
};

class MainWindowKeeperCloseTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(MainWindowKeeperCloseTest, CloseKeepsTheWindowAndShowBringsTheSameOneBack)
{
    MainWindowKeeper keeper;
    keeper.setTrayAvailable([&] { return GetParam().trayAvailable; });
    QWidget window;
    // Qt deletes a window with this attribute once its close is accepted, so here the close has to
    // be refused.
    window.setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> alive(&window);
    keeper.adopt(&window);
    window.show();

    EXPECT_FALSE(window.close());
    QCoreApplication::processEvents();
    ASSERT_TRUE(alive);
    // Qt counts a minimised window as visible, so it takes both checks to tell the two outcomes
    // apart.
    EXPECT_EQ(!window.isVisible(), GetParam().hidden);
    EXPECT_EQ(window.isMinimized(), GetParam().minimised);

    keeper.showMainWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_EQ(keeper.window(), &window);
}

INSTANTIATE_TEST_SUITE_P(Trays, MainWindowKeeperCloseTest,
                         ::testing::Values(CloseCase{"withTray", true, true, false}, CloseCase{"withoutTray", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MainWindowKeeperTest, AdoptingTheSameWindowTwiceFiltersItOnce)
{
    MainWindowKeeper keeper;
    keeper.setTrayAvailable([] { return true; });
    QWidget window;
    keeper.adopt(&window);
    keeper.adopt(&window);
    window.show();
    // Removing the filter once must leave none behind: a close then goes through.
    window.removeEventFilter(&keeper);
    EXPECT_TRUE(window.close());
}

TEST(MainWindowKeeperTest, QuittingLetsTheCloseThrough)
{
    MainWindowKeeper keeper;
    keeper.setTrayAvailable([] { return true; });
    QWidget window;
    keeper.adopt(&window);
    window.show();
    keeper.quitApplication();
    // With a tray and an adopted window this close would be refused; the quit request before it
    // lifts that.
    EXPECT_TRUE(window.close());
    // Leave the quit request unanswered by the running test program.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
}

TEST(MainWindowKeeperTest, WithoutAKeptWindowItFindsOneByTitleOrAsksTheApplication)
{
    MainWindowKeeper keeper;
    int reopens = 0;
    keeper.setReopenHandler([&] { ++reopens; });
    keeper.showMainWindow();
    // The handler is the last resort: it runs only as no window was adopted or found by title.
    // Once the titled window exists, the count stays at 1.
    EXPECT_EQ(reopens, 1);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Olvex Varnel"));
    EXPECT_EQ(MainWindowKeeper::findMainWindowByTitle(), &window);
    keeper.showMainWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(reopens, 1);
}

TEST(MainWindowKeeperTest, ShowingAboveAPinnedVideoWindowLiftsTheLevelUntilDeactivation)
{
    MainWindowKeeper keeper;
    keeper.setTrayAvailable([] { return true; });
    QWidget video;
    video.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    video.show();
    keeper.setVideoWindow([&] { return &video; });
    QWidget window;
    keeper.adopt(&window);

    keeper.showMainWindow();
    EXPECT_TRUE(keeper.isLevelRaised());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);

    // Sent by hand, so the test doesn't depend on the desktop really moving the focus.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&window, &deactivate);
    EXPECT_FALSE(keeper.isLevelRaised());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    // Changing window flags hides a widget in Qt, so the window has to be shown again after its
    // level drops.
    EXPECT_TRUE(window.isVisible());

    // An unpinned video window leaves the level alone.
    video.setWindowFlag(Qt::WindowStaysOnTopHint, false);
    video.show();
    keeper.showMainWindow();
    EXPECT_FALSE(keeper.isLevelRaised());
}

} // namespace
