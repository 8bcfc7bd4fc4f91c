/*
 * Checks how the router picks a workspace and a segment, and how menu commands reach it. The
 * router starts from the launch arguments, then changes through direct calls or through
 * notifications once it follows them. It stores the ids it is given as they are; the fallbacks for
 * unknown ones come at lookup, in selectedSegment() and workspaceForID(). Opening a workspace also
 * closes the palette, which the tests use as a sign that a request was obeyed. Menu commands hold
 * no router: they post notifications, so a router must be following before a command is triggered.
 */
#include "shell/WorkspaceMenuCommands.h"
#include "shell/AppNotifications.h"
#include "shell/WorkspaceRouter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace varnel {
namespace {

struct StartCase {
    QStringList arguments;
    const char* expectedWorkspace;
    // Lets GoogleTest print the arguments of a failing case in place of raw bytes.
    friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.arguments.join(u' ').toStdString(); }
};

class WorkspaceRouterStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(WorkspaceRouterStartTest, OpensOnConvertOnlyForTheExactEditorSwitches)
{
    // Starting with a switch must choose the workspace only: no segment is remembered yet and the
    // palette is closed.
    const WorkspaceRouter router(GetParam().arguments);
    EXPECT_EQ(router.selectedWorkspaceID(), QString::fromLatin1(GetParam().expectedWorkspace));
    EXPECT_FALSE(router.isPaletteOpen());
    EXPECT_TRUE(router.segmentSelections().isEmpty());
}

// A switch must match a whole argument, wherever it stands. "-editor-run" opens convert, but
// "-editor-running", which merely begins with it, and "--editor-run", which merely contains it,
// leave the router on library.
INSTANTIATE_TEST_SUITE_P(Switches, WorkspaceRouterStartTest,
    ::testing::Values(StartCase{{"/usr/bin/varnel"}, "library"},
        StartCase{{"/usr/bin/varnel", "-editor-run"}, "convert"},
        StartCase{{"/usr/bin/varnel", "song.mp3", "-editor-fixture"}, "convert"},
        StartCase{{"/usr/bin/varnel", "-editor-running"}, "library"},
        StartCase{{"/usr/bin/varnel", "--editor-run"}, "library"},
        StartCase{{"/usr/bin/varnel", "-editor-fixtures"}, "library"},
        StartCase{{"/usr/bin/varnel", "-editor-snapshot"}, "library"}));

TEST(WorkspaceRouterTest, CatalogueHoldsFiveWorkspacesAndElevenSegmentsInOrder)
{
    QStringList ids;
    QStringList segments;
    for (const Workspace& workspace : workspaceCatalogue()) {
        ids << workspace.id;
        for (const WorkspaceSegment& segment : workspace.segments)
            segments << segment.id;
    }
    // The order counts as well as the content, since the lists are compared element by element.
    EXPECT_EQ(ids, (QStringList{"library", "now-playing", "playlists", "effects", "convert"}));
    EXPECT_EQ(segments,
        (QStringList{"library.folders", "library.songs", "library.albums", "library.artists", "library.genres",
            "now-playing.main", "now-playing.radio", "now-playing.history", "playlists.main", "effects.main",
            "convert.main"}));
    EXPECT_EQ(workspaceCatalogue()[1].subtitle, QStringLiteral("The player \u00B7 Radio \u00B7 History"));
}

TEST(WorkspaceRouterTest, RemembersTheSegmentChosenInEachWorkspace)
{
    // With no arguments the router starts on library, and with nothing remembered it shows the
    // first segment.
    WorkspaceRouter router({});
    const Workspace& library = workspaceForID(QStringLiteral("library"));
    const Workspace& nowPlaying = workspaceForID(QStringLiteral("now-playing"));
    EXPECT_EQ(router.selectedSegment(library), QStringLiteral("library.folders"));

    router.open(QStringLiteral("library"), QStringLiteral("library.albums"));
    // Opening without a segment leaves the memory alone: now-playing falls back to its first
    // segment, and library still has albums when it is opened again below.
    router.open(QStringLiteral("now-playing"));
    EXPECT_EQ(router.selectedSegment(nowPlaying), QStringLiteral("now-playing.main"));
    router.open(QStringLiteral("library"));
    EXPECT_EQ(router.selectedWorkspaceID(), QStringLiteral("library"));
    EXPECT_EQ(router.selectedSegment(library), QStringLiteral("library.albums"));

    // Replaces the remembered albums without going through open().
    router.rememberSegment(QStringLiteral("library"), QStringLiteral("library.genres"));
    EXPECT_EQ(router.selectedSegment(library), QStringLiteral("library.genres"));
}

TEST(WorkspaceRouterTest, AForeignSegmentIsKeptButShowsTheFirstAndAnUnknownWorkspaceShowsLibrary)
{
    WorkspaceRouter router({});
    // The segment belongs to another workspace. It is stored unchecked, and selectedSegment() then
    // finds no match in library and gives the first segment, library.folders.
    router.open(QStringLiteral("library"), QStringLiteral("now-playing.radio"));
    EXPECT_EQ(router.segmentSelections().value(QStringLiteral("library")), QStringLiteral("now-playing.radio"));
    EXPECT_EQ(router.selectedSegment(workspaceForID(QStringLiteral("library"))), QStringLiteral("library.folders"));

    // The router keeps the unknown id as its selection; only the catalogue lookup turns it into
    // library.
    router.open(QStringLiteral("no-such-place"));
    EXPECT_EQ(router.selectedWorkspaceID(), QStringLiteral("no-such-place"));
    EXPECT_EQ(workspaceForID(router.selectedWorkspaceID()).id, QStringLiteral("library"));

    // Without segments there is no first one to fall back on, hence nullopt.
    const Workspace empty{QStringLiteral("x"), {}, {}, {}, {}};
    EXPECT_EQ(router.selectedSegment(empty), std::nullopt);
}

TEST(WorkspaceRouterTest, OpeningClosesThePaletteAndTheSegmentBarDoesNot)
{
    WorkspaceRouter router({});
    router.setPaletteOpen(true);
    // Choosing a segment in the bar must leave an open palette alone, while open() closes it.
    router.rememberSegment(QStringLiteral("library"), QStringLiteral("library.songs"));
    EXPECT_TRUE(router.isPaletteOpen());
    router.open(QStringLiteral("effects"));
    EXPECT_FALSE(router.isPaletteOpen());
}

struct NotificationCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    QVariant object;
    QVariantMap userInfo;
    const char* expectedWorkspace;
    // Read from now-playing even when another workspace is expected, which shows whether a segment
    // was stored that should not have been.
    const char* expectedNowPlayingSegment;
    friend void PrintTo(const NotificationCase& c, std::ostream* os) { *os << c.name; }
};

class WorkspaceRouterNotificationTest : public ::testing::TestWithParam<NotificationCase> {};

TEST_P(WorkspaceRouterNotificationTest, AnswersOpenWorkspace)
{
    WorkspaceRouter router({});
    router.followNotifications();
    // Opened first so that the palette can tell an obeyed post, which closes it, from an ignored
    // one.
    router.setPaletteOpen(true);
    AppNotifications::postOpenWorkspace(GetParam().object, GetParam().userInfo);
    EXPECT_EQ(router.selectedWorkspaceID(), QString::fromLatin1(GetParam().expectedWorkspace));
    EXPECT_EQ(router.selectedSegment(workspaceForID(QStringLiteral("now-playing"))),
        QString::fromLatin1(GetParam().expectedNowPlayingSegment));
    // Only a string object names a workspace. For QVariant() and QVariant(3) the post is dropped
    // whole: the router stays on library, the palette stays open and the radio segment sent with
    // ObjectMissing is not remembered. A bad segment alone, such as the number 7, does not stop
    // the workspace from opening.
    const bool ignored = GetParam().object.typeId() != QMetaType::QString;
    EXPECT_EQ(router.isPaletteOpen(), ignored);
}

INSTANTIATE_TEST_SUITE_P(Posts, WorkspaceRouterNotificationTest,
    ::testing::Values(NotificationCase{"WithSegment", QVariant(QStringLiteral("now-playing")),
                          {{"segmentID", QStringLiteral("now-playing.main")}}, "now-playing", "now-playing.main"},
        NotificationCase{"History", QVariant(QStringLiteral("now-playing")),
            {{"segmentID", QStringLiteral("now-playing.history")}}, "now-playing", "now-playing.history"},
        NotificationCase{"NoUserInfo", QVariant(QStringLiteral("playlists")), {}, "playlists", "now-playing.main"},
        NotificationCase{"SegmentNotAString", QVariant(QStringLiteral("now-playing")),
            {{"segmentID", 7}}, "now-playing", "now-playing.main"},
        NotificationCase{"ObjectMissing", QVariant(), {{"segmentID", QStringLiteral("now-playing.radio")}},
            "library", "now-playing.main"},
        NotificationCase{"ObjectNotAString", QVariant(3), {}, "library", "now-playing.main"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WorkspaceMenuCommandsTest, ItemsCarryTitlesTargetsAndCtrlDigits)
{
    const QList<WorkspaceMenuItem> items = WorkspaceMenuCommands::items();
    // Stops here on a wrong count, because the loop and items[5] below would index past the end of
    // a list.
    ASSERT_EQ(items.size(), 6);
    const QStringList titles{"Library", "Now Playing", "Playlists", "Effects", "Convert", "History"};
    for (int index = 0; index < items.size(); ++index) {
        EXPECT_EQ(items[index].target.title, titles[index]);
        // Shortcuts count from one: index 0 has Ctrl+1 and index 5, History, has Ctrl+6.
        EXPECT_EQ(items[index].shortcut.toString(QKeySequence::PortableText), QStringLiteral("Ctrl+%1").arg(index + 1));
    }
    // History is no workspace of its own but a segment of now-playing, so its target carries both
    // ids.
    EXPECT_EQ(items[5].target.workspaceID, QStringLiteral("now-playing"));
    EXPECT_EQ(items[5].target.segmentID, QStringLiteral("now-playing.history"));
    EXPECT_EQ(WorkspaceMenuCommands::paletteShortcut().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+K"));
}

TEST(WorkspaceMenuCommandsTest, HistoryIsRememberedForTheNextNowPlayingAndThePaletteToggles)
{
    WorkspaceRouter router({});
    router.followNotifications();
    // Records each post with its arguments: posted[1][1] is the user info of the second post, the
    // one for Library.
    QSignalSpy posted(&AppNotifications::shared(), &AppNotifications::openWorkspace);
    const QList<WorkspaceMenuTarget>& targets = WorkspaceMenuCommands::targets();

    WorkspaceMenuCommands::trigger(targets[5]); // History
    WorkspaceMenuCommands::trigger(targets[0]); // Library
    // This target names no segment, so now-playing comes back on the history segment remembered
    // two commands earlier.
    WorkspaceMenuCommands::trigger(targets[1]); // Now Playing
    EXPECT_EQ(router.selectedWorkspaceID(), QStringLiteral("now-playing"));
    EXPECT_EQ(router.selectedSegment(workspaceForID(QStringLiteral("now-playing"))), QStringLiteral("now-playing.history"));
    ASSERT_EQ(posted.size(), 3);
    EXPECT_TRUE(posted[1][1].toMap().isEmpty()); // no segment, no user info

    WorkspaceMenuCommands::triggerPalette();
    EXPECT_TRUE(router.isPaletteOpen());
    WorkspaceMenuCommands::triggerPalette();
    EXPECT_FALSE(router.isPaletteOpen());
    // Opens the palette a third time, to show that a workspace command closes it as a second
    // toggle does.
    WorkspaceMenuCommands::triggerPalette();
    WorkspaceMenuCommands::trigger(targets[3]);
    EXPECT_FALSE(router.isPaletteOpen());
    EXPECT_EQ(router.selectedWorkspaceID(), QStringLiteral("effects"));
}

} // namespace
} // namespace varnel
