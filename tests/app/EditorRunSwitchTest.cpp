// The "-editor-run" switch of the real program: scenarios of the real conversion queue on
// generated clips, with the report each writes and the exit status it ends with.
#include "ProgramEnvironment.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

using namespace varnel;

namespace {

// Waits for the program's own end, however long a busy machine makes the exports take.
constexpr int kRunLimitMs = 20 * 60 * 1000;

using Ended = test::ProgramEnded;

class EditorRunSwitchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = std::make_unique<test::TempDir>();
        // 30 s clips with a key frame every 2 s and a sound track, in two containers.
        const auto clip = [](const QString& tone, const QString& path) {
            return test::makeMedia({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=30", "-f", "lavfi", "-i",
                                    "sine=frequency=" + tone + ":duration=30", "-c:v", "libx264", "-preset", "ultrafast",
                                    "-g", "50", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path});
        };
        madeClips = clip("440", media->file("a.mp4")) && clip("550", media->file("b.mkv")) &&
                    clip("660", media->file("c.mp4"));
    }
    static void TearDownTestSuite() { media.reset(); }

    void SetUp() override { ASSERT_TRUE(madeClips); }

    Ended runProgram(const QStringList& arguments)
    {
        return test::runProgramToEnd(home, media->path(), arguments, kRunLimitMs);
    }

    static QJsonObject readReport(const QString& path)
    {
        return QJsonDocument::fromJson(test::readFile(path)).object();
    }

    static std::unique_ptr<test::TempDir> media;
    static bool madeClips;
    test::TempDir home;
    test::TempDir out;
};

std::unique_ptr<test::TempDir> EditorRunSwitchTest::media;
bool EditorRunSwitchTest::madeClips = false;

TEST_F(EditorRunSwitchTest, AllRunsEveryStepToDoneAndEndsWithZero)
{
    // The report's path and the clips are relative to the working folder.
    const QString report = QDir(media->path()).relativeFilePath(out.file("all.json"));
    const Ended ended = runProgram({"-editor-run", report, "all", "a.mp4", "b.mkv", "c.mp4"});
    EXPECT_EQ(ended.exitCode, 0) << ended.standardError.toStdString();

    const QByteArray bytes = test::readFile(out.file("all.json"));
    const QJsonObject object = readReport(out.file("all.json"));
    EXPECT_EQ(object.value("scenario").toString(), "all");
    EXPECT_TRUE(QRegularExpression("^[0-9]+$").match(object.value("seconds").toString()).hasMatch()) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\"\\/")) << "paths write their slashes escaped";
    EXPECT_FALSE(bytes.endsWith('\n'));

    // Portrait export, square crop, right turn, export under music, three parts, the join.
    const QJsonArray jobs = object.value("jobs").toArray();
    EXPECT_EQ(jobs.size(), 8) << bytes.constData();
    for (const QJsonValue& value : jobs) {
        const QJsonObject job = value.toObject();
        EXPECT_EQ(job.value("state").toString(), "done") << bytes.constData();
        EXPECT_TRUE(QFileInfo(job.value("output").toString()).size() > 0) << job.value("output").toString().toStdString();
    }
}

TEST_F(EditorRunSwitchTest, AllWithTwoFilesWritesTheErrorReport)
{
    const Ended ended = runProgram({"-editor-run", out.file("error.json"), "all", "a.mp4", "b.mkv"});
    EXPECT_EQ(ended.exitCode, 0) << ended.standardError.toStdString();
    EXPECT_EQ(test::readFile(out.file("error.json")), "{\n  \"error\" : \"unknown scenario or too few files\"\n}");
}

TEST_F(EditorRunSwitchTest, SecureCloseStopsTheExportStillRunning)
{
    // Long and large enough that its re-encode is still going 8 s after it was queued.
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25:duration=240", "-f", "lavfi", "-i",
                                 "sine=frequency=440:duration=240", "-c:v", "libx264", "-preset", "ultrafast", "-g", "50",
                                 "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", out.file("long.mp4")}));
    const Ended ended = runProgram({"-editor-run", out.file("secure.json"), "secureclose", out.file("long.mp4")});
    EXPECT_EQ(ended.exitCode, 0) << ended.standardError.toStdString();

    const QByteArray bytes = test::readFile(out.file("secure.json"));
    const QJsonObject object = readReport(out.file("secure.json"));
    EXPECT_EQ(object.value("scenario").toString(), "secureclose");
    EXPECT_EQ(object.value("queueRunningAfterStop").toString(), "no") << bytes.constData();
    EXPECT_TRUE(QRegularExpression("^[0-9]+\\.[0-9]{2}$").match(object.value("stopSeconds").toString()).hasMatch());
    const QJsonArray jobs = object.value("jobs").toArray();
    ASSERT_EQ(jobs.size(), 1) << bytes.constData();
    const QJsonObject job = jobs.first().toObject();
    EXPECT_EQ(job.value("state").toString(), QString::fromUtf8("failed: Stopped — Secure Mode closed")) << bytes.constData();
    // The part-written output went with the stopped job.
    EXPECT_EQ(job.value("outputExistsAfterStop").toString(), "no");
    EXPECT_FALSE(QFileInfo::exists(job.value("output").toString()));
}

TEST_F(EditorRunSwitchTest, AReportThatCantBeWrittenEndsWithStatusOne)
{
    const QString report = out.file("taken"); // a folder stands where the report would go
    ASSERT_TRUE(QDir().mkpath(report));
    const Ended ended = runProgram({"-editor-run", report, "all"});
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_TRUE(ended.standardError.contains(report)) << ended.standardError.toStdString();
}

} // namespace
