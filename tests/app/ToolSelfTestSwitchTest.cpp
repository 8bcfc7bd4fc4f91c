// The "-toolsetup-test" switch of the real program: this build ships no pinned tool builds
// for Linux, so the self-test reports each tool without a download and fails.
#include "ProgramEnvironment.h"
#include "support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

// The test runs the built executable as a child process with an environment made for the temporary
// directory, then checks its exit code and the text it prints.
TEST(ToolSelfTestSwitchTest, ReportsEachToolAndFailsWithoutPinnedBuilds)
{
    varnel::test::TempDir dir;
    QProcessEnvironment environment = varnel::test::programEnvironment(dir);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VARNEL_EXECUTABLE), {"-toolsetup-test", "-tools-managed-only"});
    // This also returns false when the program could not be started, so the checks below run only
    // after a finished process.
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());

    // An exit code means something only after a normal exit, so a crash has to be ruled out first.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1) << out.toStdString();
    // The newline that ends the output would leave an empty last piece; dropping empty pieces lets
    // last() be the result line.
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    // first() and last() need a list that is not empty.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith("VARNEL-TOOLS architecture: "));
    EXPECT_TRUE(lines.contains(QStringLiteral("VARNEL-TOOLS managed bin: %1").arg(dir.file("data/Olvex Varnel/bin"))))
        << out.toStdString();
    EXPECT_TRUE(lines.contains("VARNEL-TOOLS ignoring system copies: true"));
    // contains() on a string list compares whole lines, so the text must match exactly, including
    // the dash, which is decoded from UTF-8.
    EXPECT_TRUE(lines.contains(QString::fromUtf8("VARNEL-TOOLS ffmpeg: FAIL — no download URL")));
    EXPECT_TRUE(lines.contains(QString::fromUtf8("VARNEL-TOOLS ffprobe: FAIL — no download URL")));
    EXPECT_EQ(lines.last(), "VARNEL-TOOLS RESULT: FAIL");
}
