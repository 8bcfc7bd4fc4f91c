/*
 * Checks how a command line is divided into switches, their values and the files to open. The
 * parameterised cases pass argument lists straight to LaunchSwitches and compare what files()
 * leaves over, while the last tests build it from raw argc and argv, where undecodable bytes can
 * occur. One test carries the result on through openedFilePaths, and another checks the switch
 * table for duplicates and for the program's own names.
 */
#include "app/LaunchSwitches.h"
#include "shell/OpenedFileRouter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace varnel;

namespace {

// The name becomes part of the GoogleTest test name, so it must be unique in the list and made of
// letters and digits.
struct SwitchCase {
    const char* name;
    QStringList arguments;
    QStringList files;
};

class LaunchSwitchFiles : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(LaunchSwitchFiles, TakesNoSwitchValueForAFile)
{
    EXPECT_EQ(LaunchSwitches(GetParam().arguments).files(), GetParam().files);
}

// Position decides before spelling does: in "-editor-run report.json -trim a.mp4 b.mp4 -serve
// c.mp3" the word -trim stands in the scenario's place and is taken as one, the clips run up to
// -serve, and c.mp3 is left as a file. A word taken as a value can still act as a switch: after
// -prepare, -editor-fixture goes on to claim a.mp4.
INSTANTIATE_TEST_SUITE_P(Switches, LaunchSwitchFiles,
    ::testing::Values(
        SwitchCase{"PlainFiles", {"song.mp3", "/abs/movie.mkv"}, {"song.mp3", "/abs/movie.mkv"}},
        SwitchCase{"PrepareTakesItsFolder", {"-prepare", "x.mkv"}, {}},
        SwitchCase{"PrepareAsTheLastArgument", {"a.mp3", "-prepare"}, {"a.mp3"}},
        SwitchCase{"ServeTakesNothing", {"-serve", "a.mp3"}, {"a.mp3"}},
        SwitchCase{"ToolSwitchesTakeNothing", {"-toolsetup-test", "-tools-managed-only", "a.mp3"}, {"a.mp3"}},
        SwitchCase{"EditorRunTakesReportScenarioAndFiles",
            {"-editor-run", "report.json", "-trim", "a.mp4", "b.mp4", "-serve", "c.mp3"}, {"c.mp3"}},
        SwitchCase{"EditorRunWithoutFiles", {"-editor-run", "report.json", "audio"}, {}},
        SwitchCase{"EditorFixtureTakesFilesUpToTheNextSwitch",
            {"-editor-fixture", "a.mp4", "b.mp4", "-editor-mode", "Trim", "c.mp3"}, {"c.mp3"}},
        SwitchCase{"EditorSnapshotTakesItsFolder", {"-editor-snapshot", "shots", "-editor-snapshot-secure", "d.mp3"}, {"d.mp3"}},
        SwitchCase{"SnapshotSecureTakesNothing", {"-editor-snapshot-secure", "d.mp3", "-editor-mode", "Join", "e.mp3"},
            {"d.mp3", "e.mp3"}},
        SwitchCase{"SnapshotFolderThatIsASwitchLeavesTheFixturesOut",
            {"-editor-snapshot", "-editor-fixture", "a.mp4", "b.mov", "-serve", "c.mp3"}, {"c.mp3"}},
        SwitchCase{"FixturesAfterAnotherSwitchsValueAreStillFixtures", {"-prepare", "-editor-fixture", "a.mp4"}, {}},
        SwitchCase{"EditorRunCutShortTakesWhatFollows", {"a.mp3", "-editor-run", "report.json"}, {"a.mp3"}},
        SwitchCase{"ASecondEditorRunTakesItsArgumentsToo",
            {"-editor-run", "r.json", "all", "a.mp4", "-serve", "-editor-run", "s.json", "bigjoin", "b.mp4"}, {}},
        SwitchCase{"QtSwitchesTakeTheirValue", {"-style", "fusion", "-platform", "offscreen", "e.mp3"}, {"e.mp3"}},
        SwitchCase{"UnknownSwitchTakesNothing", {"-verbose", "f.mp3"}, {"f.mp3"}},
        SwitchCase{"LongerNameIsNotTheSwitch", {"-prepared", "g.mp3"}, {"g.mp3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// What start-up hands to the player: every argument of the editor's switches stays out.
TEST(LaunchSwitchesTest, NoEditorSwitchArgumentIsOpened)
{
    // The two files stand at the ends, around the editor's arguments. The relative one is resolved
    // against /home/u, the absolute one stays as it is, and it survives after
    // -editor-snapshot-secure because that switch takes no value.
    const QStringList arguments{"song.mp3", "-editor-run", "out/all.json", "all", "a.mp4", "b.mkv", "c.mp4",
                                "-editor-fixture", "f.mp4", "-editor-mode", "Trim", "-editor-snapshot", "shots",
                                "-editor-snapshot-secure", "/m/movie.mkv"};
    EXPECT_EQ(openedFilePaths(LaunchSwitches(arguments).files(), "/home/u"),
              QStringList({"/home/u/song.mp3", "/m/movie.mkv"}));
}

TEST(LaunchSwitchesTest, TheTableNamesEachSwitchOnce)
{
    std::set<std::string> names;
    // Inserting into the set reports false for a name already there, which exposes a duplicate
    // entry.
    for (const LaunchSwitch& entry : launchSwitchTable())
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    // This is a subset check: the table may hold further switches without failing.
    for (const char* ours : {"-serve", "-prepare", "-toolsetup-test", "-tools-managed-only", "-editor-run",
             "-editor-fixture", "-editor-mode", "-editor-snapshot", "-editor-snapshot-secure"})
        EXPECT_TRUE(names.count(ours)) << ours;
}

TEST(LaunchSwitchesTest, KeepsSwitchesQtWouldRemoveAndReadsTheirValues)
{
    // The count of 7 includes the program name, which must not turn up among the files. Nothing
    // follows song.mp3, so asking for the value after it gives an empty result.
    const char* argv[] = {"varnel", "-style", "fusion", "-prepare", "/videos", "-serve", "song.mp3"};
    const LaunchSwitches switches(7, const_cast<char**>(argv));
    EXPECT_TRUE(switches.has("-serve"));
    EXPECT_TRUE(switches.has("-style"));
    EXPECT_FALSE(switches.has("-toolsetup-test"));
    EXPECT_EQ(switches.valueAfter("-prepare").value(), "/videos");
    EXPECT_FALSE(switches.valueAfter("song.mp3").has_value());
    EXPECT_EQ(switches.files(), QStringList({"song.mp3"}));
}

// A Latin-1 name on a UTF-8 system decodes to text that names another file (or none): it is
// left out and counted, never opened under a wrong name.
TEST(LaunchSwitchesTest, LeavesOutFileNamesThatDontSurviveDecoding)
{
    // In the first name the byte e8 opens a three-byte UTF-8 sequence but a plain letter follows,
    // so it can't be decoded; the second name is valid UTF-8. The last argument is broken too, yet
    // it is the value of -prepare and not a file, so the count stays at 1.
    const char* argv[] = {"varnel", "n\xe8on.mp3", "caf\xc3\xa9.mp3", "-prepare", "dossi\xe9"};
    const LaunchSwitches switches(5, const_cast<char**>(argv));
    EXPECT_EQ(switches.files(), QStringList({QString::fromUtf8("caf\xc3\xa9.mp3")}));
    EXPECT_EQ(switches.unreadableFileNames(), 1);
}

} // namespace
