/*
 * Tests the tray menu from its data to its clicks. TrayMenu::build turns a set of facts into a
 * list of entries, which the build tests compare as plain text; TrayMenu::fill turns such entries
 * into menu actions. The controller tests join both to a ShellHarness: the hub state is set first,
 * aboutToShow then makes the controller refresh its menu, and triggered items are checked through
 * the commands and counters they leave behind.
 */
#include "ShellTestSupport.h"
#include "shell/MenuBarController.h"
#include "shell/TrayMenu.h"

#include <QAction>
#include <QMenu>

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;
using Source = NowPlayingHubCore::Source;

namespace {

// Flattens entries to one string each so that a failed comparison prints a readable menu. The
// marks have a fixed order, " [disabled]" before " [on]", and expected lists must follow it.
// Symbols and actions are left out, so a change in those doesn't show up here.
QStringList describe(const std::vector<TrayMenuEntry>& entries)
{
    QStringList lines;
    for (const TrayMenuEntry& entry : entries) {
        if (entry.separator) {
            lines << QStringLiteral("---");
            continue;
        }
        QString line = entry.title;
        if (!entry.enabled)
            line += QStringLiteral(" [disabled]");
        if (entry.checked)
            line += QStringLiteral(" [on]");
        lines << line;
    }
    return lines;
}

struct MenuCase {
    const char* name;
    TrayMenuFacts facts;
    QStringList expected;
};

// Title and subtitle keep "absent" (nullopt) apart from "present but empty", because both reach
// the menu and the cases below use both. Secure Mode is off unless a case asks for it.
TrayMenuFacts facts(Source source, std::optional<QString> title, std::optional<QString> subtitle, bool playing, bool next,
                    bool previous, bool secure = false)
{
    TrayMenuFacts f;
    f.source = source;
    f.title = std::move(title);
    f.subtitle = std::move(subtitle);
    f.isPlaying = playing;
    f.canNext = next;
    f.canPrevious = previous;
    f.secureActive = secure;
    return f;
}

// The tail shared by the menus with Secure Mode off, including the separator that opens it. The
// "secure" case spells its tail out, since its Secure Mode line carries " [on]".
const QStringList kFoot{"---", "Secure Mode", "Open Olvex Varnel Media Player", "---", "Quit Olvex Varnel Media Player"};

class TrayMenuBuildTest : public ::testing::TestWithParam<MenuCase> {};

TEST_P(TrayMenuBuildTest, ShowsWhatPlaysAndTheCommandsItAllows)
{
    EXPECT_EQ(describe(TrayMenu::build(GetParam().facts)), GetParam().expected);
}

// The first line is built as title — subtitle · kind, so "Clip" with "Films — 2 of 5" becomes
// "Clip — Films — 2 of 5 · Video". With the subtitle absent or empty the kind follows the title
// directly, as in "Clip — Video", and music has no kind at all. The "nothing" case allows next and
// previous and still gets no commands, as there is no title to act on. Bookmarking is offered for
// Source::Local alone, so the restored queue, whose source is None, goes without it.
INSTANTIATE_TEST_SUITE_P(
    HubStates, TrayMenuBuildTest,
    ::testing::Values(
        MenuCase{"nothing", facts(Source::None, std::nullopt, std::nullopt, false, true, true),
                 QStringList{"Nothing playing [disabled]"} + kFoot},
        MenuCase{"musicPlaying", facts(Source::Local, QStringLiteral("Song"), QStringLiteral("Artist"), true, true, true),
                 QStringList{"Song — Artist [disabled]", "---", "Pause", "Next", "Previous", "Bookmark This Moment"} + kFoot},
        MenuCase{"musicWithoutArtist", facts(Source::Local, QStringLiteral("Song"), QStringLiteral(""), false, true, true),
                 QStringList{"Song [disabled]", "---", "Play", "Next", "Previous", "Bookmark This Moment"} + kFoot},
        // A queue restored at launch: the music player speaks, but nothing claimed the hub.
        MenuCase{"restoredQueue", facts(Source::None, QStringLiteral("Song"), QStringLiteral("Artist"), false, true, true),
                 QStringList{"Song — Artist [disabled]", "---", "Play", "Next", "Previous"} + kFoot},
        MenuCase{"video", facts(Source::Video, QStringLiteral("Clip"), QStringLiteral("Films — 2 of 5"), true, true, false),
                 QStringList{"Clip — Films — 2 of 5 · Video [disabled]", "---", "Pause", "Next"} + kFoot},
        MenuCase{"videoNoSubtitle", facts(Source::Video, QStringLiteral("Clip"), std::nullopt, false, false, false),
                 QStringList{"Clip — Video [disabled]", "---", "Play"} + kFoot},
        MenuCase{"radio", facts(Source::Radio, QStringLiteral("Station"), QStringLiteral("Buffering"), true, false, true),
                 QStringList{"Station — Buffering · Radio [disabled]", "---", "Pause", "Previous"} + kFoot},
        MenuCase{"radioNoStatus", facts(Source::Radio, QStringLiteral("Station"), QStringLiteral(""), true, true, false),
                 QStringList{"Station — Radio [disabled]", "---", "Pause", "Next"} + kFoot},
        MenuCase{"secure", facts(Source::None, std::nullopt, std::nullopt, false, false, false, true),
                 QStringList{"Nothing playing [disabled]", "---", "Secure Mode [on]", "Open Olvex Varnel Media Player", "---",
                             "Quit Olvex Varnel Media Player"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrayMenuTest, SecureModeItemCarriesTheLockOfItsState)
{
    // Looks the item up by action rather than title. It returns a copy, because the vector passed
    // in is a temporary that is gone once the calling statement ends.
    auto find = [](const std::vector<TrayMenuEntry>& entries) {
        for (const TrayMenuEntry& entry : entries) {
            if (entry.action == TrayAction::ToggleSecureMode)
                return entry;
        }
        return TrayMenuEntry{};
    };
    EXPECT_EQ(find(TrayMenu::build(facts(Source::None, std::nullopt, std::nullopt, false, false, false, true))).symbol, QStringLiteral("lock.fill"));
    EXPECT_EQ(find(TrayMenu::build(facts(Source::None, std::nullopt, std::nullopt, false, false, false, false))).symbol, QStringLiteral("lock"));
}

// The controller reads the hub as the menu opens and drives the active source, Secure Mode,
// the window and quitting through its items.
TEST(MenuBarControllerTest, MenuFollowsTheHubAndItsItemsActOnTheActiveSource)
{
    ShellHarness shell;
    int bookmarks = 0;
    int opens = 0;
    int quits = 0;
    // The three callbacks are matched by position: bookmark, open the window, quit. Swapping two
    // of them would still compile, and the separate counters would show it.
    MenuBarController controller(*shell.hub, shell.secure,
                                 {[&] { ++bookmarks; }, [&] { ++opens; }, [&] { ++quits; }});

    shell.radio.titleValue = QStringLiteral("Station");
    shell.radio.playing = true;
    shell.radio.hasNext = true;
    shell.hub->claim(Source::Radio);
    // Emitting the signal by hand refreshes the menu without putting a popup on screen. It has to
    // come after the radio's values and the claim, which the menu reads at this moment.
    emit controller.menu()->aboutToShow();

    // Runs the first item whose text matches exactly and reports whether there was one. The false
    // result is used too, to show that an item isn't offered.
    auto trigger = [&](const QString& title) {
        for (QAction* action : controller.menu()->actions()) {
            if (action->text() == title) {
                action->trigger();
                return true;
            }
        }
        return false;
    };
    EXPECT_EQ(controller.menu()->actions().first()->text(), QStringLiteral("Station — Radio"));
    ASSERT_TRUE(trigger(QStringLiteral("Pause")));
    ASSERT_TRUE(trigger(QStringLiteral("Next")));
    EXPECT_EQ(shell.radio.commands, (QStringList{"radio:toggle", "radio:next"}));
    EXPECT_FALSE(trigger(QStringLiteral("Bookmark This Moment")));

    ASSERT_TRUE(trigger(QStringLiteral("Secure Mode")));
    EXPECT_EQ(shell.secure.enters, 1);
    // The menu is opened again so that it takes up the new state. The item's title is the same in
    // both states, but this time triggering it has to leave Secure Mode.
    emit controller.menu()->aboutToShow();
    ASSERT_TRUE(trigger(QStringLiteral("Secure Mode")));
    EXPECT_EQ(shell.secure.exits, 1);

    ASSERT_TRUE(trigger(QStringLiteral("Open Olvex Varnel Media Player")));
    ASSERT_TRUE(trigger(QStringLiteral("Quit Olvex Varnel Media Player")));
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(quits, 1);

    // The radio's menu has no bookmark item to trigger, so the callback is reached through
    // perform() directly.
    controller.perform(TrayAction::Bookmark);
    EXPECT_EQ(bookmarks, 1);
}

TEST(MenuBarControllerTest, ALeftClickOnTheIconOpensTheMenu)
{
    ShellHarness shell;
    MenuBarController controller(*shell.hub, shell.secure, {[] {}, [] {}, [] {}});
    QSignalSpy opening(controller.menu(), &QMenu::aboutToShow);
    // A double click must leave the menu closed. The count of 1 further down confirms it, since an
    // opening here would have made it 2.
    controller.iconActivated(QSystemTrayIcon::DoubleClick, QPoint(40, 10));
    EXPECT_FALSE(controller.menu()->isVisible());
    controller.iconActivated(QSystemTrayIcon::Trigger, QPoint(40, 10));
    EXPECT_TRUE(controller.menu()->isVisible());
    EXPECT_EQ(opening.count(), 1) << "rebuilt from the hub as it opens";
    // Closes the popup so that it isn't still open when the next test runs.
    controller.menu()->hide();
}

// Titles and artists come from tags: an "&" in them is shown as it stands, never taken for a
// mnemonic marker.
TEST(TrayMenuFillTest, AmpersandsInTheNowPlayingLineAreShownLiterally)
{
    QMenu menu;
    TrayMenu::fill(menu, TrayMenu::build(facts(Source::Local, QStringLiteral("Rock & Roll"), QStringLiteral("AC&DC"), true, false, false)),
                   [](TrayAction) {});
    const QAction* line = menu.actions().first();
    // iconText() falls back to the text with mnemonic markers stripped, which turns a doubled "&&"
    // into "&" and drops a single one. Had the ampersand in "AC&DC" been passed on undoubled, this
    // would read "ACDC".
    EXPECT_EQ(line->iconText(), QStringLiteral("Rock & Roll — AC&DC"));
    EXPECT_TRUE(QKeySequence::mnemonic(line->text()).isEmpty());
}

} // namespace
