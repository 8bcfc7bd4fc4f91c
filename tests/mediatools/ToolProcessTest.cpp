/*
 * Runs short shell scripts through ToolProcess and checks how a child's result, output and forced
 * end are reported. For run the tests look at the success flag, the failure text and the stop
 * reason; for capture, at whether the child's standard output comes back. Both return futures,
 * which the tests wait on while the directory holding the script is still in scope. The later
 * tests add a time limit, a cancel handle or the shared stall limit, which their fixture puts
 * back.
 */
#include "mediatools/ToolProcess.h"

#include "mediatools/StallLimit.h"

#include "ToolProcessTestScripts.h"
#include "support/TestTools.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace varnel {
namespace {

using test::TempDir;
using test::writeScript;

ToolProcess::RunResult runScript(const QByteArray& body)
{
    TempDir dir;
    const QString tool = writeScript(dir, QStringLiteral("tool"), body);
    auto future = ToolProcess::run(tool, {});
    // The script sits in this function's own TempDir, so the child has to be finished before the
    // function returns.
    future.waitForFinished();
    return future.result();
}

TEST(ToolProcessRun, SucceedsOnExitZeroDespiteWarnings)
{
    // Text on standard error doesn't make a run fail by itself. The WriteErrorWithStatusZero case
    // below is the counterpart: status 0 with an error line that does count as a failure.
    const auto result = runScript("echo 'warning: odd stream' >&2; echo out; exit 0");
    EXPECT_TRUE(result.succeeded);
    EXPECT_TRUE(result.failureText.isEmpty());
}

struct FailureCase {
    const char* name;
    QByteArray body;
    // Compared as a whole, so a newline that ends the child's error output is part of it.
    QString expectedText;
};

class ToolProcessRunFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ToolProcessRunFailure, ReportsTheErrorTail)
{
    const auto result = runScript(GetParam().body);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.failureText, GetParam().expectedText);
}

// The expected texts follow from a tail of 300 bytes. In the first case 999 x and a newline make
// 1000 bytes, of which 299 x and the newline remain. In the last one the three letters of "end"
// leave room for 297 y. Error output that isn't UTF-8 is replaced by the exit status, as in "exit
// 5", while a child that printed nothing gives an empty text even though it failed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolProcessRunFailure,
    ::testing::Values(
        FailureCase{"LastThreeHundredBytes",
                    "head -c 999 /dev/zero | tr '\\0' x >&2; printf '\\n' >&2; exit 1",
                    QString(299, u'x') + u'\n'},
        FailureCase{"SilentFailureIsEmpty", "exit 2", QString()},
        // The last 300 bytes start on the second byte of "é": the tail starts after it.
        FailureCase{"CutInsideCharacter",
                    "printf '\\303\\251' >&2; head -c 299 /dev/zero | tr '\\0' a >&2; exit 3",
                    QString(299, u'a')},
        FailureCase{"NotUtf8", "printf 'abc\\377def' >&2; exit 5", QStringLiteral("exit 5")},
        // ffmpeg's banner and progress statistics are never the error.
        FailureCase{"FFmpegsOwnErrorOnly",
                    "printf 'ffmpeg version 5.1.8 Copyright (c) 2000-2025\\n  built with gcc 12\\n"
                    "  configuration: --prefix=/usr\\n  libavutil      57. 28.100 / 57. 28.100\\n"
                    "  libavcodec     59. 37.100 / 59. 37.100\\n' >&2;"
                    "printf 'size=     256kB time=00:00:01.00 bitrate=2097.2kbits/s speed=1x\\r' >&2;"
                    "printf '/m/song.ogg: Permission denied\\n' >&2; exit 1",
                    QStringLiteral("/m/song.ogg: Permission denied\n")},
        // ffmpeg 5.1 says it couldn't write the output's end and still exits with status 0.
        FailureCase{"WriteErrorWithStatusZero",
                    "printf 'size=       9kB time=00:00:00.00 bitrate=N/A speed=N/A    \\rError writing trailer of "
                    "/m/.varnel-tag-1.flac: No space left on device\\n' >&2; exit 0",
                    QStringLiteral("Error writing trailer of /m/.varnel-tag-1.flac: No space left on device\n")},
        // Several megabytes of error output must neither stall the child nor be kept whole.
        FailureCase{"LongLogDoesNotStall",
                    "head -c 4000000 /dev/zero | tr '\\0' y >&2; head -c 4000000 /dev/zero; printf 'end' >&2; exit 4",
                    QString(297, u'y') + QStringLiteral("end")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolProcessRun, MissingToolFailsWithLaunchError)
{
    auto future = ToolProcess::run(QStringLiteral("/nonexistent/tool"), {});
    future.waitForFinished();
    EXPECT_FALSE(future.result().succeeded);
    // No child ever ran, so there is no error output to quote: the text has to come from the
    // failed launch itself.
    EXPECT_FALSE(future.result().failureText.isEmpty());
}

TEST(ToolProcessCapture, OutputOnlyOnSuccess)
{
    TempDir dir;
    const QString empty = writeScript(dir, QStringLiteral("empty"), "exit 0");
    const QString half = writeScript(dir, QStringLiteral("half"), "printf '{\"format\":'; exit 1");
    // Three megabytes go to standard error before the first byte of standard output. That is far
    // more than a pipe holds, so the child would block forever if its error output weren't read as
    // well. The size check below also shows that the two streams aren't mixed.
    const QString noisy = writeScript(dir, QStringLiteral("noisy"),
                                      "head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 3000000 /dev/zero; exit 0");

    // All five calls are made before the first result is read, so the children may run side by
    // side. Each result() then waits for its own child.
    auto emptyResult = ToolProcess::capture(empty, {}, ToolPriority::utility);
    auto halfResult = ToolProcess::capture(half, {}, ToolPriority::userInitiated);
    // The same script under the other exit rule: its status of 1 is ignored and the half-written
    // JSON comes back as it is.
    auto halfAnyExit = ToolProcess::capture(half, {}, ToolPriority::userInitiated, ToolProcess::ExitRule::anyExit);
    auto noisyResult = ToolProcess::capture(noisy, {}, ToolPriority::utility);
    auto missing = ToolProcess::capture(QStringLiteral("/nonexistent/tool"), {}, ToolPriority::utility);

    // A child that prints nothing and exits with 0 is a success with empty output, which is not
    // the same as no output at all.
    ASSERT_TRUE(emptyResult.result().has_value());
    EXPECT_TRUE(emptyResult.result()->isEmpty());
    EXPECT_FALSE(halfResult.result().has_value());
    ASSERT_TRUE(halfAnyExit.result().has_value());
    EXPECT_EQ(*halfAnyExit.result(), QByteArray("{\"format\":"));
    ASSERT_TRUE(noisyResult.result().has_value());
    EXPECT_EQ(noisyResult.result()->size(), 3'000'000);
    EXPECT_FALSE(missing.result().has_value());
}

TEST(ToolProcessCapture, ArgumentsReachTheChildUnchanged)
{
    TempDir dir;
    // Each argument is printed in brackets, so "$HOME *" has to come back as [$HOME *]. If a shell
    // split or expanded the arguments on the way, the number of brackets or the text in them would
    // change. The space in the script's own name tests the program path in the same way.
    const QString echo = writeScript(dir, QStringLiteral("echo args"), "for a in \"$@\"; do printf '[%s]' \"$a\"; done");
    const QStringList arguments{QStringLiteral("a b \"c\" 'd'; rm -rf /tmp/nothing"), QStringLiteral("$HOME *"),
                                QStringLiteral("Ünïcødé file.mp3")};
    auto future = ToolProcess::capture(echo, arguments, ToolPriority::userInitiated);
    ASSERT_TRUE(future.result().has_value());
    QString expected;
    for (const QString& argument : arguments)
        expected += u'[' + argument + u']';
    EXPECT_EQ(QString::fromUtf8(*future.result()), expected);
}

TEST(ToolProcessBounds, AChildPastItsTimeLimitIsKilled)
{
    TempDir dir;
    const QString tool = writeScript(dir, QStringLiteral("stuck tool"), "exec sleep 600");
    const ToolProcess::Bounds bounds{std::chrono::milliseconds(300), {}};

    const auto run = ToolProcess::run(tool, {}, bounds).result();
    EXPECT_FALSE(run.succeeded);
    EXPECT_EQ(run.stopped, ToolProcess::Stop::timeLimit);
    // The limit of 300 ms is reported as "1 second": the message speaks in whole seconds and
    // doesn't round this one down to zero.
    EXPECT_EQ(run.failureText, QStringLiteral("stuck tool didn't finish within 1 second and was stopped."));
    // anyExit accepts a bad exit status, but not a child that had to be stopped.
    EXPECT_FALSE(ToolProcess::capture(tool, {}, ToolPriority::utility, ToolProcess::ExitRule::anyExit, bounds).result());
    // Only the last part of the tool's path appears in the message, and the probe limit of 30
    // seconds takes the plural.
    EXPECT_EQ(ToolProcess::stoppedText(QStringLiteral("/usr/bin/ffprobe"), ToolProcess::Stop::timeLimit,
                                       ToolJobBounds::kProbeTimeLimit),
              QStringLiteral("ffprobe didn't finish within 30 seconds and was stopped."));
}

TEST(ToolProcessBounds, CancellingKillsTheChildWithWhatItStarted)
{
    TempDir dir;
    // The script writes the process id to a .tmp file and then renames it. Once this path exists
    // its content is complete, so the test can't read an empty or partial number.
    const QString pidFile = dir.file(QStringLiteral("grandchild"));
    // The grandchild keeps the output pipe open: only a kill of the whole group ends the call.
    const QString tool = writeScript(dir, QStringLiteral("tool"),
                                     "sleep 600 & echo $! > '" + pidFile.toUtf8() + ".tmp'; mv '" + pidFile.toUtf8()
                                         + ".tmp' '" + pidFile.toUtf8() + "'; wait");
    auto cancel = ToolJobCancel::make();
    // The limit of ten minutes is far away, so it is the cancel that ends this call.
    auto future = ToolProcess::capture(tool, {}, ToolPriority::userInitiated, ToolProcess::ExitRule::anyExit,
                                       {std::chrono::minutes(10), cancel});
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo::exists(pidFile); }));
    const qint64 grandchild = QString::fromUtf8(test::readFile(pidFile)).trimmed().toLongLong();
    cancel->cancel();
    // result() blocks until the capture is over, so this line would hang for as long as the
    // grandchild kept the pipe open.
    EXPECT_FALSE(future.result());
    EXPECT_TRUE(test::waitFor([&] { return test::processEnded(grandchild); }));

    // Once cancelled, a job launches nothing.
    const QString marker = dir.file(QStringLiteral("ran"));
    const QString touch = writeScript(dir, QStringLiteral("touch"), "touch '" + marker.toUtf8() + "'");
    // This is the handle cancelled above, passed on to a second job. The marker file would exist
    // if the script had run even for a moment.
    const auto refused = ToolProcess::run(touch, {}, {std::chrono::minutes(1), cancel}).result();
    EXPECT_EQ(refused.stopped, ToolProcess::Stop::cancelled);
    EXPECT_EQ(refused.failureText, QStringLiteral("The operation was cancelled."));
    EXPECT_FALSE(QFileInfo::exists(marker));
}

// The stall limit, short for the test and put back after it.
class ToolProcessStall : public ::testing::Test {
protected:
    void SetUp() override { stall_limit::set(std::chrono::milliseconds(1000)); }
    void TearDown() override { stall_limit::set(stall_limit::kDefault); }
};

// A child stuck without output (as in an open that never returns) is killed long before its
// time limit, with a plain reason.
TEST_F(ToolProcessStall, AChildThatMakesNoProgressIsStopped)
{
    TempDir dir;
    const QString tool = writeScript(dir, QStringLiteral("stuck tool"), "exec sleep 600");
    // With ten minutes as the time limit and one second as the stall limit, only the stall limit
    // can end the child this early.
    const ToolProcess::Bounds bounds{std::chrono::minutes(10), {}};

    // out.wav is passed as an argument but never created: naming an output file is not progress,
    // only writing to it is.
    const auto run = ToolProcess::run(tool, {dir.file(QStringLiteral("out.wav"))}, bounds).result();
    EXPECT_FALSE(run.succeeded);
    EXPECT_EQ(run.stopped, ToolProcess::Stop::stalled);
    EXPECT_EQ(run.failureText, QStringLiteral("stuck tool stopped making progress and was stopped."));
    EXPECT_FALSE(ToolProcess::capture(tool, {}, ToolPriority::utility, ToolProcess::ExitRule::anyExit, bounds).result());
}

// A run longer than the stall limit that keeps writing its output file, and a read that keeps
// printing, run to their end.
TEST_F(ToolProcessStall, AChildThatKeepsWritingIsNotStopped)
{
    // Each step is 0.1 s; the limit is far above a step even on a busy machine, yet the whole
    // run outlasts it.
    stall_limit::set(std::chrono::milliseconds(2500));
    TempDir dir;
    const QString output = dir.file(QStringLiteral("out.wav"));
    const QString writing = writeScript(dir, QStringLiteral("writing"),
                                        "for i in $(seq 40); do echo more >> \"$1\"; sleep 0.1; done");
    // The script prints nothing, so the growing file named in its arguments is the only sign of
    // life. Its 40 steps of 0.1 s take at least 4 s, against a stall limit of 2.5 s.
    const auto run = ToolProcess::run(writing, {output}, {std::chrono::minutes(10), {}}).result();
    EXPECT_TRUE(run.succeeded) << run.failureText.toStdString();
    EXPECT_EQ(test::readFile(output).count('\n'), 40);

    // This time no file is involved and the lines on standard output are what counts as progress.
    const QString printing = writeScript(dir, QStringLiteral("printing"), "for i in $(seq 40); do echo $i; sleep 0.1; done");
    const auto printed = ToolProcess::capture(printing, {}, ToolPriority::utility, ToolProcess::ExitRule::requireSuccess,
                                              {std::chrono::minutes(10), {}})
                             .result();
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->count('\n'), 40);
}

// A probe that prints only at its end (ffprobe counting packets) but keeps reading its file is
// making progress; one process throughout, waiting between its reads without a child.
TEST_F(ToolProcessStall, AChildThatKeepsReadingIsNotStopped)
{
    stall_limit::set(std::chrono::milliseconds(2500));
    TempDir dir;
    const QString input = dir.write(QStringLiteral("in.mkv"), QByteArray("packet\n").repeated(100));
    // Descriptor 9 is a pipe opened for both reading and writing, so it delivers neither data nor
    // an end of file. Reading from it with a timeout of 0.1 s therefore works as a sleep that
    // starts no process. Between these waits the loop opens the input file again and reads a line;
    // 40 rounds take about 4 s. The word bash after the quoted script fills $0, which makes the
    // input path $1.
    const QString counting = writeScript(
        dir, QStringLiteral("counting"),
        "exec bash -c 'exec 9<> <(:); for i in {1..40}; do read -r x < \"$1\"; read -t 0.1 -u 9 y; done; echo 40' bash \"$@\"");
    const auto counted = ToolProcess::capture(counting, {input}, ToolPriority::utility,
                                              ToolProcess::ExitRule::requireSuccess, {std::chrono::minutes(10), {}})
                             .result();
    ASSERT_TRUE(counted);
    EXPECT_EQ(*counted, QByteArray("40\n"));

    // The same wait without the reads is no progress: stopped long before its 10 s are over.
    const QString idle = writeScript(
        dir, QStringLiteral("idle"),
        "exec bash -c 'exec 9<> <(:); for i in {1..100}; do read -t 0.1 -u 9 y; done; echo 100' bash \"$@\"");
    // The input path is passed here as well, though the script never opens it, so a file named in
    // the arguments doesn't keep an idle child alive.
    EXPECT_FALSE(ToolProcess::capture(idle, {input}, ToolPriority::utility, ToolProcess::ExitRule::requireSuccess,
                                      {std::chrono::minutes(10), {}})
                     .result());
}

} // namespace
} // namespace varnel
