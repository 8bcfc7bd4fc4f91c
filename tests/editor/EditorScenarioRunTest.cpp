/*
 * Checks the text a scenario report uses for each job state, and how a run ends when it can't do
 * its work. The run tests start an EditorScenarioRun on a queue with empty services and wait for
 * its exit callback, then look at the report file, the status and stderr. A refused scenario still
 * counts as a completed run with status 0; a report that can't be written gives status 1.
 */
#include "editor/EditorScenarioRun.h"

#include "convert/ConvertModel.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>

using namespace varnel;
using State = ConvertJob::State;

namespace {

struct StateCase {
    // Becomes part of the generated test's name, where GoogleTest accepts no spaces or
    // punctuation.
    const char* name;
    State state;
    const char* text;
};

class EditorScenarioStateText : public ::testing::TestWithParam<StateCase> {};

TEST_P(EditorScenarioStateText, NamesTheState)
{
    EXPECT_EQ(EditorScenarioRun::stateText(GetParam().state), QString::fromUtf8(GetParam().text));
}

// Progress is written as a number that keeps its decimal point, so 0 gives 0.0 and the unknown
// length gives -1.0, while a third keeps all 16 digits. A failure's message follows "failed: "
// unchanged, dash included.
INSTANTIATE_TEST_SUITE_P(States, EditorScenarioStateText,
    ::testing::Values(StateCase{"Done", State::done(), "done"},
                      StateCase{"Waiting", State::waiting(), "waiting"},
                      StateCase{"Failed", State::failed("Stopped — Secure Mode closed"), "failed: Stopped — Secure Mode closed"},
                      StateCase{"RunningQuarter", State::running(0.25), "running(0.25)"},
                      StateCase{"RunningUnknownLength", State::running(-1), "running(-1.0)"},
                      StateCase{"RunningAtTheStart", State::running(0), "running(0.0)"},
                      StateCase{"RunningAThird", State::running(1.0 / 3.0), "running(0.3333333333333333)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs a scenario on a queue that can run nothing and gives the exit status it ended with.
class EditorScenarioRunTest : public ::testing::Test {
protected:
    int run(const QString& report, const QString& scenario, const QStringList& files)
    {
        std::optional<int> status;
        EditorScenarioRun scenarioRun(queue, EditorRunRequest{report, scenario, files}, [&status](int code) { status = code; });
        scenarioRun.start();
        // The run is a local object and its callback writes to a local variable, so wait here for
        // the end before either goes out of scope. If it never ends, the -1 below matches no
        // expected status.
        EXPECT_TRUE(test::waitFor([&] { return status.has_value(); }));
        return status.value_or(-1);
    }

    test::TempDir dir;
    ConvertModel queue{ConvertModel::Services{}};
};

TEST_F(EditorScenarioRunTest, UnknownScenariosAndTooFewFilesWriteTheErrorReportAndQueueNothing)
{
    // Compared byte for byte, including the space before the colon and the missing newline at the
    // end.
    const QByteArray error = "{\n  \"error\" : \"unknown scenario or too few files\"\n}";
    // Known names with too few files and unknown names share one error. "ALL" is refused even with
    // three files, so names are matched with their case.
    const std::pair<const char*, QStringList> cases[] = {
        {"all", {"/m/a.mp4", "/m/b.mp4"}},
        {"mkvtabs", {"/m/a.mp4"}},
        {"secureclose", {}},
        {"ALL", {"/m/a.mp4", "/m/b.mp4", "/m/c.mp4"}},
        {"", {}},
    };
    for (const auto& [scenario, files] : cases) {
        const QString report = dir.file(QStringLiteral("report-%1.json").arg(QString::fromLatin1(scenario)));
        EXPECT_EQ(run(report, QString::fromLatin1(scenario), files), 0) << scenario;
        EXPECT_EQ(test::readFile(report), error) << scenario;
    }
    EXPECT_TRUE(queue.jobs().isEmpty());
}

TEST_F(EditorScenarioRunTest, AReportThatCantBeWrittenNamesItsPathAndEndsWithStatusOne)
{
    const QString missingFolder = dir.file("missing/report.json");
    const QString aFolder = dir.path(); // the report's path names a folder
    // Two different write failures: the parent folder doesn't exist, and the path is itself a
    // folder. The first must not be cured by creating the folder, as the last check confirms.
    for (const QString& report : {missingFolder, aFolder}) {
        ::testing::internal::CaptureStderr();
        // This scenario would end with 0 if its error report could be written, so the 1 comes from
        // the failed write alone.
        EXPECT_EQ(run(report, QStringLiteral("nothing"), {}), 1);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find(report.toStdString()), std::string::npos) << printed;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file("missing")));
}

} // namespace
