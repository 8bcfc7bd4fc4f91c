/*
 * Feeds made-up argument lists to the parsers behind the editor's launch switches and compares
 * what they return with a fixed answer. Four parsers are covered: the snapshot folder, the run
 * request, the fixture files, and the positions in the list that belong to editor switches. The
 * first three turn relative paths into absolute ones against a folder the test passes in, while
 * the last works on indexes alone and needs no folder. Most checks are table rows, run through
 * parameterized tests that take their printed name from the row.
 */
#include "editor/EditorLaunchSwitches.h"

#include <gtest/gtest.h>

#include <string>

using namespace varnel;

namespace {

// The folder relative paths are resolved against. Passing it in keeps the expected paths
// independent of where the test program was started, and it need not exist on disk.
const QString kHere = QStringLiteral("/home/u/work");

struct SnapshotCase {
    const char* name;
    QStringList arguments; // the executable's path first, as the process gives them
    // Empty when the arguments ask for no snapshot, which is different from a folder that happens
    // to be the current one.
    std::optional<QString> folder;
};

class EditorSnapshotSwitch : public ::testing::TestWithParam<SnapshotCase> {};

TEST_P(EditorSnapshotSwitch, FindsTheFolderAfterTheFirstSwitch)
{
    EXPECT_EQ(editorSnapshotDirectory(GetParam().arguments, kHere), GetParam().folder);
    // The yes-or-no form has to agree with the folder form: a switch with nothing after it gives
    // no folder, so it is no snapshot run either.
    EXPECT_EQ(isEditorSnapshotRun(GetParam().arguments), GetParam().folder.has_value());
}

// The switch must match a whole argument, case included, and whatever follows it is the folder,
// even another switch or an empty string. A relative folder is joined to kHere and then tidied:
// "shots/../out" becomes /home/u/work/shots/../out, then /home/u/work/out. In TheFirstDecides the
// second switch has no value, yet "first" still stands.
INSTANTIATE_TEST_SUITE_P(Arguments, EditorSnapshotSwitch,
    ::testing::Values(
        SnapshotCase{"NoSwitch", {"/usr/bin/varnel", "a.mp4"}, std::nullopt},
        SnapshotCase{"SwitchLast", {"/usr/bin/varnel", "-editor-fixture", "a.mp4", "-editor-snapshot"}, std::nullopt},
        SnapshotCase{"AbsoluteFolderThatDoesNotExist", {"/usr/bin/varnel", "-editor-snapshot", "/no/such/dir"}, "/no/such/dir"},
        SnapshotCase{"RelativeFolder", {"/usr/bin/varnel", "-editor-snapshot", "shots/../out"}, "/home/u/work/out"},
        SnapshotCase{"ASwitchIsTakenAsTheFolder", {"/usr/bin/varnel", "-editor-snapshot", "-editor-fixture", "a.mp4"},
                     "/home/u/work/-editor-fixture"},
        SnapshotCase{"AnEmptyArgumentIsTheFolder", {"/usr/bin/varnel", "-editor-snapshot", ""}, "/home/u/work"},
        SnapshotCase{"SecureSwitchAlone", {"/usr/bin/varnel", "-editor-snapshot-secure", "out"}, std::nullopt},
        SnapshotCase{"OtherSpellings",
                     {"/usr/bin/varnel", "-Editor-Snapshot", "a", "--editor-snapshot", "b", "-editor-snapshot=c"}, std::nullopt},
        SnapshotCase{"TheFirstDecides", {"/usr/bin/varnel", "-editor-snapshot", "first", "-editor-snapshot"}, "/home/u/work/first"},
        SnapshotCase{"InAnyOrder",
                     {"/usr/bin/varnel", "-editor-fixture", "a.mp4", "-editor-snapshot-secure", "-editor-snapshot", "out"},
                     "/home/u/work/out"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorSnapshotSwitchTest, TheProcessFormReadsTheTestsOwnArgumentsTheSameEachTime)
{
    // The test program has no "-editor-snapshot" among its arguments.
    EXPECT_FALSE(editorSnapshotDirectory().has_value());
    EXPECT_FALSE(isEditorSnapshotRun());
}

struct RunCase {
    const char* name;
    QStringList arguments;
    // Report path, scenario and files, in that order; empty when the switch lacks either of its
    // two required values.
    std::optional<EditorRunRequest> request;
};

class EditorRunSwitch : public ::testing::TestWithParam<RunCase> {};

TEST_P(EditorRunSwitch, ReadsReportScenarioAndFiles)
{
    EXPECT_EQ(editorRunRequest(GetParam().arguments, kHere), GetParam().request);
}

// The two arguments after the first "-editor-run" are taken unseen as report and scenario; files
// then run up to an argument starting with a dash. So in ALaterRunIsNotLookedFor the second
// "-editor-run" is the scenario, and "s.json", "all" and "a.mp4" become files. The report and the
// files are made absolute, the scenario stays as typed.
INSTANTIATE_TEST_SUITE_P(Arguments, EditorRunSwitch,
    ::testing::Values(
        RunCase{"NoSwitch", {"/usr/bin/varnel", "a.mp4"}, std::nullopt},
        RunCase{"SwitchLast", {"/usr/bin/varnel", "-editor-run"}, std::nullopt},
        RunCase{"OnlyTheReport", {"/usr/bin/varnel", "-editor-run", "r.json"}, std::nullopt},
        RunCase{"ALaterRunIsNotLookedFor",
                {"/usr/bin/varnel", "-editor-run", "r.json", "-editor-run", "s.json", "all", "a.mp4"},
                EditorRunRequest{"/home/u/work/r.json", "-editor-run",
                                 {"/home/u/work/s.json", "/home/u/work/all", "/home/u/work/a.mp4"}}},
        RunCase{"NoFiles", {"/usr/bin/varnel", "-editor-run", "out/r.json", "joinsizes"},
                EditorRunRequest{"/home/u/work/out/r.json", "joinsizes", {}}},
        RunCase{"FilesInOrderUpToTheNextSwitch",
                {"/usr/bin/varnel", "-editor-run", "/tmp/r.json", "all", "c.mp4", "/m/a.mp4", "b.mkv", "-serve", "d.mp4"},
                EditorRunRequest{"/tmp/r.json", "all", {"/home/u/work/c.mp4", "/m/a.mp4", "/home/u/work/b.mkv"}}},
        RunCase{"ASwitchEndsTheFilesAtOnce", {"/usr/bin/varnel", "-editor-run", "r.json", "bigjoin", "-x", "a.mp4"},
                EditorRunRequest{"/home/u/work/r.json", "bigjoin", {}}},
        RunCase{"TheScenarioIsTakenAsItIs", {"/usr/bin/varnel", "-editor-run", "r.json", "-all", "a.mp4"},
                EditorRunRequest{"/home/u/work/r.json", "-all", {"/home/u/work/a.mp4"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorFixtureSwitchTest, TakesFilesUpToTheNextSwitch)
{
    EXPECT_EQ(editorFixtureFiles({"varnel", "-editor-fixture", "a.mp4", "/v/b.mov", "-editor-snapshot", "out"}, kHere),
              QStringList({"/home/u/work/a.mp4", "/v/b.mov"}));
    // The switch without files gives an empty list, while the missing switch below gives no list
    // at all. Callers can tell the two apart.
    EXPECT_EQ(editorFixtureFiles({"varnel", "-editor-fixture"}, kHere), QStringList());
    EXPECT_FALSE(editorFixtureFiles({"varnel", "-editor-snapshot", "out", "a.mp4"}, kHere).has_value());
}

struct PositionsCase {
    const char* name;
    QStringList arguments;
    // Indexes into arguments, counted from 0. These lists leave out the executable's path, so
    // index 0 can itself be a switch.
    QSet<qsizetype> taken;
};

class EditorSwitchPositions : public ::testing::TestWithParam<PositionsCase> {};

TEST_P(EditorSwitchPositions, TakeEveryEditorSwitchAndItsValues)
{
    EXPECT_EQ(editorSwitchArgumentPositions(GetParam().arguments), GetParam().taken);
}

// Unlike the run request, this covers repeated switches: in EveryRunOccurrence the first run takes
// 0 to 2, and the second starts at 3 and takes its file at 6. An argument can also count twice:
// after "-editor-snapshot", the "-editor-fixture" at 1 is the folder and still claims the files at
// 2 and 3. "-editor-mode" takes one value, so "c.mp3" at 6 is left over.
INSTANTIATE_TEST_SUITE_P(Arguments, EditorSwitchPositions,
    ::testing::Values(
        PositionsCase{"NoEditorSwitch", {"a.mp3", "-serve", "b.mp3"}, {}},
        PositionsCase{"RunWithFiles", {"-editor-run", "r.json", "all", "a.mp4", "b.mp4", "-serve", "c.mp3"}, {0, 1, 2, 3, 4}},
        PositionsCase{"RunCutShort", {"x.mp3", "-editor-run", "r.json"}, {1, 2}},
        PositionsCase{"EveryRunOccurrence", {"-editor-run", "r", "s", "-editor-run", "t", "u", "v.mp4"}, {0, 1, 2, 3, 4, 5, 6}},
        PositionsCase{"SnapshotFolderEvenASwitchThenFixtures",
                      {"-editor-snapshot", "-editor-fixture", "a.mp4", "b.mp4", "-editor-mode", "Trim", "c.mp3"},
                      {0, 1, 2, 3, 4, 5}},
        PositionsCase{"SecureTakesNothing", {"-editor-snapshot-secure", "d.mp3"}, {0}},
        PositionsCase{"FixtureAfterAnotherSwitchValue", {"-prepare", "-editor-fixture", "a.mp4"}, {1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
