// Starts the real program offscreen, waits for its window, and checks that it quits cleanly
// on the signals a desktop session sends.
#include "ProgramEnvironment.h"
#include "support/TempDir.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The parameter is the signal number; each value gets its own run with a fresh folder and a fresh
// process.
class MainWindowSmokeTest : public ::testing::TestWithParam<int> {};

TEST_P(MainWindowSmokeTest, ShowsTheWindowAndQuitsCleanlyOnSignal)
{
    varnel::test::TempDir dir;
    const QString readyFile = dir.file("ready");
    QProcessEnvironment environment = varnel::test::programEnvironment(dir);
    environment.insert("VARNEL_TEST_READY_FILE", readyFile);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VARNEL_EXECUTABLE), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    // Polls every 50 ms for up to about 20 s. The signal must wait for the ready file: sent during
    // start-up, it could arrive before the program is able to handle it.
    for (int waited = 0; waited < 20000 && !QFile::exists(readyFile); waited += 50)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(readyFile)) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(program.processId()), GetParam());
    ASSERT_TRUE(program.waitForFinished(10000));
    // A process killed by a signal's default action is reported as CrashExit, so NormalExit with
    // code 0 shows that the program handled the signal and ended by itself.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, MainWindowSmokeTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

} // namespace
