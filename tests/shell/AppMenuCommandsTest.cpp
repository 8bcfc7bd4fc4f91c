/*
 * Checks the application's menus first as plain command lists and then as live menu items. The
 * list tests give AppMenuCommands a state and flatten the result into rows that can be compared
 * and printed. The bar tests share one state, which the fixture's callbacks change and the menu
 * bar reads through a function, so a change reaches the items through refresh() or when a menu is
 * about to open. The last test puts the bar over a real AppUpdater and a test feed server, and
 * follows the update item from disabled, through start-up, to one finished check.
 */
#include "FeedServer.h"

#include "platform/UserDefaults.h"
#include "shell/AppMenuBar.h"
#include "shell/AppMenuCommands.h"
#include "shell/AppUpdater.h"
#include "shell/ShellDefaultsKeys.h"
#include "shell/WindowRegistry.h"
#include "support/TempDir.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

namespace varnel {
namespace {

using ID = AppMenuCommandID;
using Source = NowPlayingHubCore::Source;

// One row as the user reads it: the title, the key in the desktop's own notation, the state.
struct Row {
    QString title;
    QString keys;
    bool enabled;
    // Compares all three members, which lets whole vectors of rows be checked with one EXPECT_EQ.
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this operator when it prints a failed comparison; without it a row would come
// out as raw bytes.
std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << '{' << row.title.toStdString() << ", " << row.keys.toStdString() << ", " << row.enabled << '}';
}

std::vector<Row> rows(const QList<AppMenuCommand>& commands)
{
    // A separator gets the title "---" whatever its own title is, while its shortcut and enabled
    // flag are passed through. That is why separators appear in the expected lists with no key and
    // enabled.
    std::vector<Row> result;
    for (const AppMenuCommand& command : commands)
        result.push_back({command.isSeparator() ? QStringLiteral("---") : command.title,
                          command.shortcut.toString(QKeySequence::NativeText), command.enabled});
    return result;
}

TEST(AppMenuCommands, ApplicationAndHelpMenusFollowTheUpdaterOnly)
{
    for (const bool canCheck : {false, true}) {
        AppMenuState state;
        state.canCheckForUpdates = canCheck;
        // canCheck appears in one row only, so the rest of the menu must come out the same in both
        // passes.
        const std::vector<Row> expected = {
            {QStringLiteral("About Olvex Varnel Media Player"), QString(), true},
            {QStringLiteral("Check for Updates…"), QString(), canCheck},
            {QStringLiteral("---"), QString(), true},
            {QStringLiteral("Settings…"), QStringLiteral("Ctrl+,"), true},
            {QStringLiteral("---"), QString(), true},
            {QStringLiteral("Quit"), QStringLiteral("Ctrl+Q"), true},
        };
        EXPECT_EQ(rows(AppMenuCommands::applicationMenu(state)), expected) << "canCheck " << canCheck;
    }
    // The help menu takes no state, so a single comparison covers it.
    const std::vector<Row> help = {{QStringLiteral("Olvex Varnel Media Player Help"), QStringLiteral("Ctrl+?"), true}};
    EXPECT_EQ(rows(AppMenuCommands::helpMenu()), help);
}

// One state of the player and what it does to the menu. The third command, after the bookmark and
// secure mode, is the one whose title and id change; one flag covers that item, full screen and
// stop.
struct PlayerCase {
    const char* name;
    Source source;
    PlaybackPresentation presentation;
    QString thirdTitle;
    ID thirdID;
    bool videoItemsEnabled;
};

class PlayerMenuTable : public ::testing::TestWithParam<PlayerCase> {};

TEST_P(PlayerMenuTable, TitlesKeysAndStates)
{
    const PlayerCase& c = GetParam();
    AppMenuState state;
    state.activeSource = c.source;
    state.presentation = c.presentation;
    const QList<AppMenuCommand> commands = AppMenuCommands::playerMenu(state);
    // Bookmark and secure mode are expected enabled in all cases, even with nothing playing. The
    // shortcut of the changing item stays Ctrl+Alt+P under both of its titles.
    const std::vector<Row> expected = {
        {QStringLiteral("Bookmark This Moment"), QStringLiteral("Ctrl+B"), true},
        {QStringLiteral("---"), QString(), true},
        {QStringLiteral("Secure Mode"), QStringLiteral("Ctrl+Shift+L"), true},
        {QStringLiteral("---"), QString(), true},
        {c.thirdTitle, QStringLiteral("Ctrl+Alt+P"), c.videoItemsEnabled},
        {QStringLiteral("Full Screen Video"), QStringLiteral("F11"), c.videoItemsEnabled},
        {QStringLiteral("Stop"), QStringLiteral("Ctrl+."), c.videoItemsEnabled},
    };
    EXPECT_EQ(rows(commands), expected);
    // Separators count towards the index: bookmark 0, separator 1, secure mode 2, separator 3, and
    // the changing item 4. Rows carry no id, so it is checked separately.
    EXPECT_EQ(commands[4].id, c.thirdID);
}

const PlaybackPresentation kInline = PlaybackPresentation::inlinePresentation();
const PlaybackPresentation kPoppedOut = PlaybackPresentation::poppedOut();

// Two independent rules meet in this table. The title follows the presentation, "Bring Back" for
// anything but inline, while the items are enabled just when the source is Video. The last case
// separates them: music plays with the video popped out, giving "Bring Back Video" disabled.
// GoogleTest builds test names from the first field, so those must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    AppMenuCommands, PlayerMenuTable,
    ::testing::Values(
        PlayerCase{"NothingPlaying", Source::None, kInline, QStringLiteral("Pop Out Video"), ID::PopOutVideo, false},
        PlayerCase{"MusicPlaying", Source::Local, kInline, QStringLiteral("Pop Out Video"), ID::PopOutVideo, false},
        PlayerCase{"RadioPlaying", Source::Radio, kInline, QStringLiteral("Pop Out Video"), ID::PopOutVideo, false},
        PlayerCase{"VideoInline", Source::Video, kInline, QStringLiteral("Pop Out Video"), ID::PopOutVideo, true},
        PlayerCase{"VideoPoppedOut", Source::Video, kPoppedOut, QStringLiteral("Bring Back Video"), ID::BringBackVideo, true},
        PlayerCase{"VideoFullScreenFromInline", Source::Video,
                   PlaybackPresentation::fullScreen(PlaybackPresentation::Return::Inline), QStringLiteral("Bring Back Video"),
                   ID::BringBackVideo, true},
        PlayerCase{"VideoFullScreenFromWindow", Source::Video,
                   PlaybackPresentation::fullScreen(PlaybackPresentation::Return::PoppedOut),
                   QStringLiteral("Bring Back Video"), ID::BringBackVideo, true},
        PlayerCase{"MusicWithVideoPoppedOut", Source::Local, kPoppedOut, QStringLiteral("Bring Back Video"),
                   ID::BringBackVideo, false}),
    [](const ::testing::TestParamInfo<PlayerCase>& info) { return std::string(info.param.name); });

// The menu bar over recorded actions and a state the test sets.
class AppMenuBarTest : public ::testing::Test {
protected:
    AppMenuBarTest()
    {
        AppMenuActions actions;
        // Records the call and also opens the window, so tests can check both the routing and the
        // registry's result.
        actions.openWindow = [this](const QString& id) {
            calls.push_back("open " + id.toStdString());
            m_registry.open(id);
        };
        actions.openSettings = [this] { calls.push_back("settings"); };
        actions.quit = [this] { calls.push_back("quit"); };
        actions.checkForUpdates = [this] { calls.push_back("check"); };
        actions.bookmarkThisMoment = [this] { calls.push_back("bookmark"); };
        actions.toggleSecureMode = [this] { calls.push_back("secure"); };
        // applying() returns the new presentation, which has to be assigned back; the bar sees it
        // at its next refresh.
        actions.popOutVideo = [this] {
            calls.push_back("pop out");
            state.presentation = state.presentation.applying(PlaybackPresentation::Event::PopOut);
        };
        actions.popInVideo = [this] {
            calls.push_back("pop in");
            state.presentation = state.presentation.applying(PlaybackPresentation::Event::PopIn);
        };
        actions.toggleFullScreenVideo = [this] { calls.push_back("full screen"); };
        actions.stopVideo = [this] { calls.push_back("stop"); };
        // The bar gets a function rather than a copy of the state, so a test can change the member
        // at any time and then refresh.
        menus = new AppMenuBar(&m_bar, actions, [this] { return state; });
        for (const char* id : {WindowRegistry::kAbout, WindowRegistry::kHelp})
            m_registry.registerWindow(QString::fromLatin1(id), [this, id] {
                // Counts how often the window is built, which tells reopening an existing window
                // from making a second one.
                ++made[id];
                return new QLabel(QString::fromLatin1(id));
            });
    }

    // Triggers an item the way a click would: a disabled QAction ignores trigger(), so nothing is
    // recorded for it. The assertion ends this helper, not the calling test, when no item has the
    // id.
    void trigger(ID id)
    {
        QAction* action = menus->action(id);
        ASSERT_NE(action, nullptr);
        action->trigger();
        menus->refresh(); // the application refreshes on the models' change signals
    }

    QMenuBar m_bar;
    WindowRegistry m_registry;
    AppMenuState state;
    AppMenuBar* menus;
    // The callbacks' names in the order they ran; comparing the whole list also catches an
    // unwanted extra call.
    std::vector<std::string> calls;
    std::map<std::string, int> made;
};

TEST_F(AppMenuBarTest, MenusStandInOrderWithTheWorkspaceMenuBeforeHelp)
{
    QStringList titles;
    for (QAction* action : m_bar.actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Olvex Varnel"), QStringLiteral("Player"), QStringLiteral("Workspace"),
                                   QStringLiteral("Help")}));
}

TEST_F(AppMenuBarTest, DisabledVideoItemsDoNothingWhileMusicPlays)
{
    // Set directly, so the bar must be refreshed by hand before the items reflect it.
    state.activeSource = Source::Local;
    menus->refresh();
    trigger(ID::StopVideo);
    trigger(ID::FullScreenVideo);
    trigger(ID::PopOutVideo);
    // An enabled item at the end shows that triggering works at all, so the missing video entries
    // come from the disabled state and not from broken wiring.
    trigger(ID::BookmarkThisMoment);
    EXPECT_EQ(calls, std::vector<std::string>{"bookmark"});
}

TEST_F(AppMenuBarTest, PopOutThenBringBackWithTheSameItem)
{
    state.activeSource = Source::Video;
    menus->refresh();
    // This pointer is kept for the whole test, to show that the item is changed in place and not
    // replaced.
    QAction* third = menus->action(ID::PopOutVideo);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->text(), QStringLiteral("Pop Out Video"));

    // The callback moves the presentation to popped out and the helper's refresh then retitles the
    // item.
    trigger(ID::PopOutVideo);
    EXPECT_EQ(third->text(), QStringLiteral("Bring Back Video"));
    EXPECT_EQ(menus->action(ID::BringBackVideo), third);
    // The item now answers to its new id, so looking it up by the old one finds nothing. Code that
    // keeps an id across a refresh must be ready for null.
    EXPECT_EQ(menus->action(ID::PopOutVideo), nullptr);

    trigger(ID::BringBackVideo);
    EXPECT_EQ(third->text(), QStringLiteral("Pop Out Video"));
    EXPECT_EQ(calls, (std::vector<std::string>{"pop out", "pop in"}));
}

TEST_F(AppMenuBarTest, StatesFollowTheModelsWhenRefreshedAndWhenAMenuOpens)
{
    EXPECT_FALSE(menus->action(ID::CheckForUpdates)->isEnabled());
    EXPECT_FALSE(menus->action(ID::StopVideo)->isEnabled());
    state.canCheckForUpdates = true;
    state.activeSource = Source::Video;
    // Emitting the signal by hand stands for opening the Player menu, at index 1. The update item
    // in another menu changes too, so opening one menu refreshes them all.
    emit menus->menus()[1]->aboutToShow();
    EXPECT_TRUE(menus->action(ID::CheckForUpdates)->isEnabled());
    EXPECT_TRUE(menus->action(ID::StopVideo)->isEnabled());

    trigger(ID::StopVideo);
    trigger(ID::CheckForUpdates);
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "check"}));
}

TEST_F(AppMenuBarTest, HelpAndAboutOpenTheirWindowsOnce)
{
    trigger(ID::Help);
    // The second request must bring back the existing window: the count below stays at 1.
    trigger(ID::Help);
    trigger(ID::About);
    EXPECT_EQ(made["help"], 1);
    EXPECT_EQ(made["about"], 1);
    EXPECT_TRUE(m_registry.isVisible(QStringLiteral("help")));
    // An item without a shortcut in the command list must have none on its QAction either.
    EXPECT_TRUE(menus->action(ID::About)->shortcut().isEmpty());
}

TEST_F(AppMenuBarTest, SecureSettingsAndQuitReachTheirActions)
{
    trigger(ID::SecureMode);
    trigger(ID::Settings);
    trigger(ID::Quit);
    EXPECT_EQ(calls, (std::vector<std::string>{"secure", "settings", "quit"}));
}

// "Check for Updates…" on the real updater: nothing is asked of the feed before start-up
// has started the updater, and the item turns on when it has.
TEST(AppMenuBarUpdates, NoCheckBeforeTheUpdaterIsStarted)
{
    // Declared first and so destroyed last: the directory outlives the defaults file kept in it.
    test::TempDir dir;
    UserDefaults defaults(dir.file(QStringLiteral("defaults.json")));
    // With automatic checks off, starting the updater sends no request of its own, so the one
    // counted at the end comes from the menu item.
    defaults.setBool(QString::fromLatin1(defaults_keys::kUpdateAutomaticChecks), false);
    test::FeedServer server;
    // The feed offers build 7, the same as the current version set below, so the check finishes
    // without a newer version to offer.
    server.respond(200, test::appcastWith(QStringLiteral("7"), QStringLiteral("1.7"), QStringLiteral("https://example.invalid/")));
    AppUpdater::Config config;
    config.feedUrl = server.url();
    config.currentVersion = QStringLiteral("7");
    AppUpdater updater(config, defaults);

    QMenuBar bar;
    AppMenuActions actions;
    actions.checkForUpdates = [&updater] { updater.checkForUpdates(); };
    auto* menus = new AppMenuBar(&bar, actions, [&updater] {
        AppMenuState state;
        state.canCheckForUpdates = updater.canCheckForUpdates();
        return state;
    });
    // Start-up changes the updater and not the menu, so this connection is what turns the item on
    // without a menu being opened.
    QObject::connect(&updater, &AppUpdater::canCheckForUpdatesChanged, menus, &AppMenuBar::refresh);

    QAction* check = menus->action(ID::CheckForUpdates);
    check->trigger();
    // This goes round the disabled item, so the updater itself has to refuse a check before it is
    // started.
    updater.checkForUpdates(); // even called directly
    // Lets queued events run, giving a request sent by mistake a chance to go out before the count
    // is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(server.requestCount(), 0);

    updater.startIfNeeded();
    EXPECT_TRUE(check->isEnabled());
    // The spy is in place before the check starts, and wait() then runs the event loop for up to
    // ten seconds until the check reports its end.
    QSignalSpy finished(&updater, &AppUpdater::checkFinished);
    check->trigger();
    ASSERT_TRUE(finished.wait(10000));
    // Exactly one: the two early attempts were dropped, not saved up and sent once the updater
    // started.
    EXPECT_EQ(server.requestCount(), 1);
}

} // namespace
} // namespace varnel
