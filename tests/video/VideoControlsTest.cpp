/*
 * Checks the row of video controls, its menus and the picture panel against a FakeControlsSession,
 * whose fields set the scene and whose `calls` list records what a click or a menu entry asked
 * for. A row is built over the session and has to follow later changes made through the session's
 * setters. Menus are filled as they open, so tests go through openedMenu() and open a menu again
 * after changing a field. The last test draws both kinds of row into an image file.
 */
#include "FakeControlsSession.h"

#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexTheme.h"
#include "video/PopoutControlGroup.h"
#include "video/VideoControls.h"
#include "video/VideoOptionMenus.h"
#include "video/VideoPicturePanel.h"

#include "playback/PlayerFixture.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

namespace varnel {
namespace {

using test::FakeControlsSession;

// The stream operator is what GoogleTest prints when two menus differ; it names only what is out
// of the ordinary, so a plain enabled, unchecked entry shows as its text alone.
struct MenuEntry {
    QString text;
    bool enabled;
    bool checked;
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
    friend std::ostream& operator<<(std::ostream& out, const MenuEntry& entry)
    {
        return out << entry.text.toStdString() << (entry.enabled ? "" : " (disabled)") << (entry.checked ? " ✓" : "");
    }
};

// The menu as the user sees it: "—" for a divider, a section's title in brackets.
std::vector<MenuEntry> entriesOf(const QMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (const QAction* action : menu.actions()) {
        // QMenu's sections are separators that carry a text, so the text tells a titled section
        // from a bare divider. Both are entered as enabled and unchecked whatever the action says,
        // which keeps those flags out of the comparison.
        if (action->isSeparator())
            entries.push_back({action->text().isEmpty() ? QStringLiteral("—") : u'[' + action->text() + u']', true, false});
        else
            entries.push_back({action->text(), action->isEnabled(), action->isChecked()});
    }
    return entries;
}

// The text must match exactly, the "…" of a search entry included. The first match wins, and
// nullptr means there is none.
QAction* entryNamed(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The menu of a row item as it is filled when it opens.
QMenu& openedMenu(QToolButton* button)
{
    // Sending the signal by hand runs the filling without putting a popup on the screen. The
    // button must already have its menu; after a second opening, look the entries up again instead
    // of keeping old pointers.
    QMenu* menu = button->menu();
    emit menu->aboutToShow();
    return *menu;
}

// Gives the object names of the row's direct children in child order, so a comparison checks the
// items' order as well as their presence.
QStringList visibleItems(const VideoControls& row)
{
    QStringList names;
    for (const QObject* child : row.children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        // isHidden() and not isVisible(): most rows in these tests are never shown, and a child of
        // a window that isn't shown is never visible. isHidden() is true only for an item that was
        // itself hidden.
        if (widget && !widget->isHidden())
            names.append(widget->objectName());
    }
    return names;
}

class VideoControlsTest : public testing::Test {
protected:
    // Belongs to the fixture, so it outlives the rows and panels, which are locals of the test
    // bodies and refer to it.
    FakeControlsSession session;
    QColor accent() const { return olvex::OlvexTheme::accent(); }
};

TEST_F(VideoControlsTest, ItemsFollowTheContextAndTheQueueSize)
{
    struct Case {
        VideoControlsContext context;
        int queue;
        QStringList items;
    };
    // Previous, next, folder and divider come as a group, and only from two queued videos on: a
    // queue of 1 gives the same row as an empty one. The pop-out row has pop-in in place of
    // pop-out, and adds transparency and pin.
    const Case cases[] = {
        {VideoControlsContext::Inline, 0, {"aspect", "subtitles", "picture", "pop-out", "full-screen", "stop"}},
        {VideoControlsContext::Inline, 1, {"aspect", "subtitles", "picture", "pop-out", "full-screen", "stop"}},
        {VideoControlsContext::Inline, 2,
         {"previous", "next", "folder", "divider", "aspect", "subtitles", "picture", "pop-out", "full-screen", "stop"}},
        {VideoControlsContext::Popout, 0,
         {"aspect", "subtitles", "picture", "transparency", "pin", "pop-in", "full-screen", "stop"}},
        {VideoControlsContext::Popout, 3,
         {"previous", "next", "folder", "divider", "aspect", "subtitles", "picture", "transparency", "pin", "pop-in",
          "full-screen", "stop"}},
    };
    for (const Case& c : cases) {
        // An empty queue has no current item; otherwise the first one is current.
        session.setQueue(c.queue, c.queue ? std::optional<qint64>(0) : std::nullopt);
        VideoControls row(session, c.context);
        EXPECT_EQ(visibleItems(row), c.items) << "queue of " << c.queue;
    }
}

TEST_F(VideoControlsTest, ItemsCarryTheirSymbolsHelpAndLabelsAndCallTheSession)
{
    struct Case {
        VideoControlsContext context;
        const char* item;
        const char* symbol;
        const char* help;
        const char* label;
        const char* call; // nullptr for menus and the picture panel
    };
    // Folder and pin are left out, as their symbol and help change with the session;
    // TintsAndTheFolderHelpFollowTheSession covers them.
    const Case cases[] = {
        {VideoControlsContext::Inline, "aspect", "aspectratio",
         "Picture size — force an aspect when a file's flags are wrong", "Picture size", nullptr},
        {VideoControlsContext::Inline, "subtitles", "captions.bubble",
         "Subtitles — .srt files beside the video load automatically", "Subtitles", nullptr},
        {VideoControlsContext::Inline, "picture", "dial.low", "Picture — brightness, contrast, saturation",
         "Picture adjustments", nullptr},
        {VideoControlsContext::Inline, "pop-out", "rectangle.on.rectangle", "Pop out — play in a separate window",
         "Pop out", "popOut"},
        {VideoControlsContext::Inline, "full-screen", "arrow.up.left.and.arrow.down.right",
         "Full screen (or just double-click the picture)", "Full screen", "toggleFullScreen"},
        {VideoControlsContext::Inline, "stop", "stop.fill", "Stop (Ctrl+.)", "Stop", "stop"},
        {VideoControlsContext::Inline, "previous", "backward.end.fill", "Previous in this folder",
         "Previous in this folder", "previous"},
        {VideoControlsContext::Inline, "next", "forward.end.fill", "Next in this folder", "Next in this folder", "next"},
        {VideoControlsContext::Popout, "transparency", "circle.lefthalf.filled",
         "Window transparency — watch while you work", "Window transparency", nullptr},
        {VideoControlsContext::Popout, "pop-in", "rectangle.inset.filled", "Bring back to Now Playing",
         "Bring back to Now Playing", "popIn"},
    };
    // The middle of three: the queue is long enough for previous and next to be there, and both
    // are enabled. click() does nothing on a disabled button, so at either end one of the two
    // calls would be missing.
    session.setQueue(3, 1);
    for (const Case& c : cases) {
        VideoControls row(session, c.context);
        QToolButton* button = row.item(QString::fromUtf8(c.item));
        ASSERT_NE(button, nullptr) << c.item;
        EXPECT_EQ(row.symbolOf(button), QString::fromUtf8(c.symbol)) << c.item;
        // White is the tint of an item with nothing switched on, which holds for every item here
        // in a fresh session.
        EXPECT_EQ(row.tintOf(button), QColor(Qt::white)) << c.item;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.help)) << c.item;
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(c.label)) << c.item;
        // The help of stop mentions Ctrl+., but the button itself must not hold the shortcut.
        EXPECT_TRUE(button->shortcut().isEmpty()) << c.item;
        if (c.call) {
            // Emptied for each case, so the click is held to exactly one call.
            session.calls.clear();
            button->click();
            EXPECT_EQ(session.calls, QStringList{QString::fromUtf8(c.call)}) << c.item;
        }
    }
}

TEST_F(VideoControlsTest, PreviousAndNextFollowThePositionInTheFolder)
{
    struct Case {
        std::optional<qint64> current;
        bool previous;
        bool next;
    };
    // Positions count from 0. The first video has nothing before it and the last, 2 of three,
    // nothing after it; with no current video both buttons are off although the queue is filled.
    for (const Case& c : {Case{std::nullopt, false, false}, Case{0, false, true}, Case{1, true, true}, Case{2, true, false}}) {
        session.setQueue(3, c.current);
        VideoControls row(session, VideoControlsContext::Inline);
        EXPECT_EQ(row.item(QStringLiteral("previous"))->isEnabled(), c.previous);
        EXPECT_EQ(row.item(QStringLiteral("next"))->isEnabled(), c.next);
    }
}

TEST_F(VideoControlsTest, TintsAndTheFolderHelpFollowTheSession)
{
    // Position 2 counts from 0, so the help reads "3 of 7".
    session.setQueue(7, 2);
    // One row serves the whole test: it has to update its symbols, tints and help itself when the
    // session changes, without being built again.
    VideoControls row(session, VideoControlsContext::Popout);
    QToolButton* folder = row.item(QStringLiteral("folder"));
    struct Case {
        VideoPlayMode mode;
        const char* symbol;
        bool accented;
        const char* help;
    };
    // Single and continuous share a symbol, so only the tint and the help tell them apart on the
    // row.
    const Case cases[] = {
        {VideoPlayMode::Single, "list.and.film", false, "This folder — 3 of 7 · When this file ends, stop"},
        {VideoPlayMode::Continuous, "list.and.film", true,
         "This folder — 3 of 7 · When this file ends, play the next one in the folder"},
        {VideoPlayMode::Shuffle, "shuffle", true,
         "This folder — 3 of 7 · Play the rest of the folder in a random order"},
    };
    for (const Case& c : cases) {
        session.setPlayMode(c.mode);
        EXPECT_EQ(row.symbolOf(folder), QString::fromUtf8(c.symbol));
        EXPECT_EQ(row.tintOf(folder), c.accented ? accent() : QColor(Qt::white));
        EXPECT_EQ(folder->toolTip(), QString::fromUtf8(c.help));
    }
    // Without a current video the help says "queue" in place of the position. The mode is still
    // shuffle, left by the last case above.
    session.setQueue(7, std::nullopt);
    EXPECT_EQ(folder->toolTip(), QStringLiteral("This folder — queue · Play the rest of the folder in a random order"));

    QToolButton* subtitles = row.item(QStringLiteral("subtitles"));
    session.selectSubtitle(QStringLiteral("/films/Episode 1.srt"));
    EXPECT_EQ(row.tintOf(subtitles), accent());
    session.selectSubtitle(std::nullopt);
    EXPECT_EQ(row.tintOf(subtitles), QColor(Qt::white));

    QToolButton* picture = row.item(QStringLiteral("picture"));
    // A small negative value is enough: the tint marks a value away from 0 in either direction.
    session.setSaturation(-4);
    EXPECT_EQ(row.tintOf(picture), accent());
    session.resetPictureAdjustments();
    EXPECT_EQ(row.tintOf(picture), QColor(Qt::white));

    QToolButton* pin = row.item(QStringLiteral("pin"));
    EXPECT_EQ(row.symbolOf(pin), QStringLiteral("pin"));
    EXPECT_EQ(pin->toolTip(), QStringLiteral("Keep the movie above every window"));
    EXPECT_EQ(pin->accessibleName(), QStringLiteral("Keep on top"));
    // The click goes to the session, and the button then shows the session's new state; symbol,
    // tint, help and spoken name all change together.
    pin->click();
    EXPECT_TRUE(session.pinned);
    EXPECT_EQ(row.symbolOf(pin), QStringLiteral("pin.fill"));
    EXPECT_EQ(row.tintOf(pin), accent());
    EXPECT_EQ(pin->toolTip(), QStringLiteral("Always on top — click to let windows cover the movie"));
    EXPECT_EQ(pin->accessibleName(), QStringLiteral("Stop keeping on top"));
}

TEST_F(VideoControlsTest, FolderMenuOffersThePlayModesAndTheFolderWithTheCurrentOneChecked)
{
    session.setQueue(3, 1);
    // Set as a field, because setPlayMode() records a call, and the list compared at the end may
    // hold only what the menu asked for.
    session.mode = VideoPlayMode::Shuffle;
    VideoControls row(session, VideoControlsContext::Inline);
    QMenu& menu = openedMenu(row.item(QStringLiteral("folder")));
    // The section title and the divider count as entries here. Two check marks are expected, one
    // among the modes and one among the videos.
    const std::vector<MenuEntry> expected{
        {"[When a file ends]", true, false},   {"Play once", true, false},         {"Play the folder", true, false},
        {"Shuffle the folder", true, true},    {"—", true, false},                 {"Episode 1.mkv", true, false},
        {"Episode 2.mkv", true, true},         {"Episode 3.mkv", true, false},
    };
    EXPECT_EQ(entriesOf(menu), expected);

    entryNamed(menu, QStringLiteral("Play once"))->trigger();
    entryNamed(menu, QStringLiteral("Episode 2.mkv"))->trigger(); // the current one loads again
    // "Play once" asks for the single mode, and the video is passed by its position from 0, so
    // Episode 2 is item 1.
    EXPECT_EQ(session.calls, (QStringList{"setPlayMode single", "playQueueItem 1"}));
}

TEST_F(VideoControlsTest, PictureSizeMenuAppliesEvenTheCurrentModeAndOriginalSizeWaitsForTheSize)
{
    session.aspect = VideoAspectMode::Wide;
    VideoControls row(session, VideoControlsContext::Inline);
    QMenu& menu = openedMenu(row.item(QStringLiteral("aspect")));
    // "Original Size" is disabled as long as the session has no picture size.
    const std::vector<MenuEntry> expected{
        {"Fit", true, false},        {"Fill", true, false}, {"Stretch", true, false}, {"Force 16:9", true, true},
        {"Force 4:3", true, false}, {"—", true, false},    {"Original Size", false, false},
    };
    EXPECT_EQ(entriesOf(menu), expected);
    // Force 16:9 is already checked; choosing it must reach the session all the same and not be
    // dropped as no change.
    entryNamed(menu, QStringLiteral("Force 16:9"))->trigger();
    EXPECT_EQ(session.calls, QStringList{"setAspectMode Force 16:9"});

    session.size = QSize(1920, 800);
    // Opened again because the entry's state is worked out when the menu is filled, after the size
    // became known.
    QMenu& again = openedMenu(row.item(QStringLiteral("aspect")));
    ASSERT_TRUE(entryNamed(again, QStringLiteral("Original Size"))->isEnabled());
    entryNamed(again, QStringLiteral("Original Size"))->trigger();
    EXPECT_EQ(session.calls.last(), QStringLiteral("fitWindowToVideo"));
}

TEST_F(VideoControlsTest, SubtitlesMenuListsTheFilesBesideTheVideo)
{
    // The search handler is static and so shared by all rows in the process. Clearing it first
    // makes the disabled entry independent of the tests that ran before.
    VideoControls::setSubtitleSearch({});
    VideoControls row(session, VideoControlsContext::Inline);
    EXPECT_EQ(entriesOf(openedMenu(row.item(QStringLiteral("subtitles")))),
              (std::vector<MenuEntry>{{"Search OpenSubtitles…", false, false},
                                      {"—", true, false},
                                      {"No .srt files next to this video", false, false}}));

    session.subtitles = {QStringLiteral("/films/Film.en.srt"), QStringLiteral("/films/Film.de.srt")};
    session.selected = QStringLiteral("/films/Film.de.srt");
    int searches = 0;
    VideoControls::setSubtitleSearch([&](QWidget* from) {
        // The handler is given the row whose menu was used.
        EXPECT_EQ(from, &row);
        ++searches;
    });
    QMenu& menu = openedMenu(row.item(QStringLiteral("subtitles")));
    // Files appear by name without their folder, in the session's order. With files there, "Off"
    // is offered too, and the note about missing files is gone.
    EXPECT_EQ(entriesOf(menu), (std::vector<MenuEntry>{{"Search OpenSubtitles…", true, false},
                                                       {"—", true, false},
                                                       {"Off", true, false},
                                                       {"—", true, false},
                                                       {"Film.en.srt", true, false},
                                                       {"Film.de.srt", true, true}}));
    entryNamed(menu, QStringLiteral("Film.en.srt"))->trigger();
    entryNamed(menu, QStringLiteral("Off"))->trigger();
    entryNamed(menu, QStringLiteral("Search OpenSubtitles…"))->trigger();
    // The search goes to the handler and leaves no call in the session, which is why it is counted
    // apart.
    EXPECT_EQ(session.calls, (QStringList{"selectSubtitle /films/Film.en.srt", "selectSubtitle off"}));
    EXPECT_EQ(searches, 1);
    // Entry 2 comes after the search entry and the divider. It is checked now because the session
    // has no subtitle selected since "Off" was triggered.
    EXPECT_TRUE(entriesOf(openedMenu(row.item(QStringLiteral("subtitles"))))[2].checked); // "Off"
    // The handler refers to `row` and `searches`, locals of this test, so it has to be gone before
    // they are.
    VideoControls::setSubtitleSearch({});
}

TEST_F(VideoControlsTest, TransparencyMenuChecksTheSessionsLevel)
{
    session.alpha = 85;
    VideoControls row(session, VideoControlsContext::Popout);
    QMenu& menu = openedMenu(row.item(QStringLiteral("transparency")));
    EXPECT_EQ(entriesOf(menu), (std::vector<MenuEntry>{{"100%", true, false},
                                                       {"85%", true, true},
                                                       {"70%", true, false},
                                                       {"50%", true, false}}));
    entryNamed(menu, QStringLiteral("50%"))->trigger();
    EXPECT_EQ(session.calls, QStringList{"setAlphaPercent 50"});
    // A level between the entries leaves all of them unchecked; the nearest one, 50% or 70%, is
    // not marked in its place.
    session.alpha = 60; // no level of the menu
    for (const MenuEntry& entry : entriesOf(openedMenu(row.item(QStringLiteral("transparency")))))
        EXPECT_FALSE(entry.checked) << entry;
}

TEST(VideoVolumeText, TruncatesThePercentAndMarksTheBoost)
{
    // 0.999 gives 99%, not 100%. 0.57 times 100 comes out just under 57 in binary floating point,
    // so cutting it off directly would show 56%. The boost mark goes by the shown percent: 1.0005
    // is above 1 but shows 100%, so it isn't marked, while 1.01 is.
    const std::pair<double, const char*> cases[] = {
        {0, "0%"},          {0.57, "57%"},          {0.999, "99%"},           {1.0, "100%"},
        {1.0005, "100%"},   {1.01, "101% boosted"}, {1.5, "150% boosted"},
    };
    for (const auto& [volume, text] : cases)
        EXPECT_EQ(VideoOptionMenus::volumeText(volume), QString::fromUtf8(text)) << volume;
}

TEST_F(VideoControlsTest, PicturePanelCentresOneValueAtATimeAndResetsAll)
{
    // Set before the panel is built, which has to show the session's values from the start. The
    // texts are rounded to whole percents: 12.5 becomes +13% and -37.6 becomes -38%.
    session.brightnessValue = 12.5;
    session.contrastValue = -37.6;
    VideoPicturePanel panel(session);
    EXPECT_EQ(panel.brightnessValue()->text(), QStringLiteral("+13%"));
    EXPECT_EQ(panel.contrastValue()->text(), QStringLiteral("-38%"));
    EXPECT_EQ(panel.saturationValue()->text(), QStringLiteral("0"));
    EXPECT_EQ(panel.volumeValue()->text(), QStringLiteral("100%"));
    EXPECT_EQ(panel.brightnessValue()->toolTip(), QStringLiteral("Click to centre"));
    // The accent marks a value away from the centre; at 0 the text falls back to the secondary
    // colour, checked after the click below.
    EXPECT_EQ(panel.brightnessValue()->palette().color(QPalette::ButtonText), accent());
    EXPECT_TRUE(panel.resetButton()->isEnabled());
    EXPECT_EQ(panel.brightnessSlider()->minimum(), -100);
    EXPECT_EQ(panel.brightnessSlider()->maximum(), 100);
    EXPECT_EQ(panel.volumeSlider()->maximum(), 1500); // thousandths: 150 %

    // The value's text is itself a button that sets its own adjustment to 0. The contrast keeps
    // its exact -37.6, not the rounded -38 on display.
    panel.brightnessValue()->click();
    EXPECT_EQ(session.calls, QStringList{"setBrightness 0"});
    EXPECT_EQ(session.contrastValue, -37.6);
    EXPECT_EQ(panel.brightnessValue()->text(), QStringLiteral("0"));
    EXPECT_EQ(panel.brightnessValue()->palette().color(QPalette::ButtonText), olvex::OlvexTheme::textSecondary());
    // This was the last value away from 0, so there is nothing left to reset and the button goes
    // off.
    panel.contrastValue()->click();
    EXPECT_FALSE(panel.resetButton()->isEnabled());

    panel.saturationSlider()->setValue(40);
    // The volume slider counts in thousandths: 1250 sets a volume of 1.25, shown as 125% and
    // marked as boosted.
    panel.volumeSlider()->setValue(1250);
    EXPECT_EQ(session.saturationValue, 40);
    EXPECT_DOUBLE_EQ(session.volume, 1.25);
    EXPECT_EQ(panel.volumeValue()->text(), QStringLiteral("125% boosted"));
    EXPECT_TRUE(panel.resetButton()->isEnabled());
    panel.resetButton()->click();
    EXPECT_EQ(session.calls.last(), QStringLiteral("resetPictureAdjustments"));
    // The reset goes through the session, and the panel's slider has to follow it back from 40.
    EXPECT_EQ(panel.saturationSlider()->value(), 0);
}

TEST_F(VideoControlsTest, PictureButtonOpensAndClosesThePanel)
{
    VideoControls row(session, VideoControlsContext::Inline);
    // This test asks isVisible(), which is false for a child of a window that isn't on view, so
    // here the row is really shown.
    row.show();
    QToolButton* picture = row.item(QStringLiteral("picture"));
    picture->click();
    // The second click is expected to hide the panel and not to delete it, as it is asked for its
    // visibility afterwards.
    ASSERT_NE(row.picturePanel(), nullptr);
    EXPECT_TRUE(row.picturePanel()->isVisible());
    picture->click();
    EXPECT_FALSE(row.picturePanel()->isVisible());
}

// Both rows over a dark picture, for review.
TEST_F(VideoControlsTest, DrawsBothRowsForReview)
{
    session.setQueue(5, 2);
    session.selected = QStringLiteral("/films/Episode 3.srt");
    session.brightnessValue = 10;
    test::TempDir dir;
    // Supplies the hub and the player that PopoutControlGroup needs; the plain row takes the
    // session alone.
    test::PlayerHarness harness(dir.path());
    harness.start();

    // Declared after the harness, so the canvas and the rows it owns are destroyed before the hub
    // and player they use.
    QWidget canvas;
    canvas.setStyleSheet(QStringLiteral("background: #202428;"));
    canvas.resize(760, 200);
    auto* inlineRow = new VideoControls(session, VideoControlsContext::Inline, &canvas);
    // The canvas has no layout, so each row has to be given its size and place by hand.
    inlineRow->adjustSize();
    inlineRow->move(20, 20);
    auto* group = new PopoutControlGroup(session, *harness.hub, harness.player(), &canvas);
    group->adjustSize();
    group->move(20, 80);
    canvas.show();
    const QImage image = canvas.grab().toImage();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
    QDir().mkpath(folder);
    // Only the saving is checked. How the rows look is left to whoever opens the image, in the
    // "screens" folder beside the test program.
    EXPECT_TRUE(image.save(folder + QStringLiteral("/video-controls-rows.png")));
}

} // namespace
} // namespace varnel
