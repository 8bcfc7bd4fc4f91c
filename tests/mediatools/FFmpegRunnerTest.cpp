/*
 * Checks how ffmpeg is launched, watched, cancelled and judged, using small shell scripts in its
 * place and, in a few tests, the installed /usr/bin/ffmpeg. Tests that start a tool go through
 * runAndWait, which passes callbacks to FFmpegRunner::run, lets the test act while the child runs,
 * and then waits for the outcome. The text rules (where the progress arguments go, what a progress
 * line means, what a failure text keeps, what counts as a write error) are also checked directly
 * on tables of strings, with no process. Scripts and their files live in a temporary folder per
 * test. The stall tests shorten a shared limit, so their fixture restores it afterwards.
 */
#include "mediatools/FFmpegErrorOutput.h"
#include "mediatools/FFmpegRunner.h"

#include "mediatools/StallLimit.h"

#include "MediaFixtures.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

using namespace varnel;
using Status = FFmpegRunner::Outcome::Status;

namespace {

// What one run delivered, gathered from both callbacks so that a test can check values and order
// after the run is over.
struct RunResult {
    FFmpegRunner::Outcome outcome;
    // Values in the order they arrived, including -1.0 for a position that can't be turned into a
    // fraction.
    std::vector<double> progress;
    // Set once a progress value arrives after the outcome, and it stays set; the runner is
    // expected to finish reporting before it ends the run.
    bool progressAfterOutcome = false;
};

// Turns the callback interface into a blocking call. The callbacks write into locals by reference,
// so this function has to stay in its frame until the outcome is there. An empty cancellation
// means the run can't be cancelled from the test, and an empty whileRunning means there is nothing
// to do in between.
RunResult runAndWait(const QString& tool, const QStringList& arguments, double duration,
                     const CancellationPtr& cancellation = {}, const std::function<void()>& whileRunning = {})
{
    RunResult result;
    std::optional<FFmpegRunner::Outcome> outcome;
    FFmpegRunner::run(
        tool, arguments, duration,
        [&](double value) {
            result.progress.push_back(value);
            // At this moment outcome is still empty in a well-ordered run; the |= keeps an early
            // violation from being overwritten by later values.
            result.progressAfterOutcome |= outcome.has_value();
        },
        [&](const FFmpegRunner::Outcome& o) { outcome = o; }, cancellation);
    // Called after run() has returned and before the wait, so a test can watch for files the child
    // creates and then cancel it.
    if (whileRunning)
        whileRunning();
    // EXPECT and not ASSERT: the fatal form returns without a value, which doesn't compile in a
    // function that returns a RunResult.
    EXPECT_TRUE(test::waitFor([&] { return outcome.has_value(); }));
    // Without an outcome the result is a failure with a text of its own, so the caller's checks
    // still have something to compare and don't read an empty optional.
    result.outcome = outcome.value_or(FFmpegRunner::Outcome{Status::Failed, QStringLiteral("timed out")});
    return result;
}

} // namespace

TEST(FFmpegRunnerTest, ProgressArgumentsGoBeforeTheOutputPath)
{
    // The last argument is taken as the output path, and the three progress arguments go directly
    // before it. "in file.mkv" stays one argument although it has a blank.
    EXPECT_EQ(FFmpegRunner::finalArguments({"-y", "-nostdin", "-i", "in file.mkv", "out.mp4"}),
              (QStringList{"-y", "-nostdin", "-i", "in file.mkv", "-nostats", "-progress", "pipe:1", "out.mp4"}));
    // With no arguments there is no output path to insert before, so the list stays empty.
    EXPECT_EQ(FFmpegRunner::finalArguments({}), QStringList{});
    EXPECT_EQ(FFmpegRunner::finalArguments({"out.mp4"}), (QStringList{"-nostats", "-progress", "pipe:1", "out.mp4"}));
}

// One line of ffmpeg's progress report and what it should yield. There are three kinds of result:
// a fraction from 0 to 1, -1.0 for a position line whose fraction is unknown, and no value for a
// line that isn't a position at all.
struct ProgressCase {
    const char* line;
    // Length of the whole conversion in seconds; zero or less means it is unknown.
    double duration;
    std::optional<double> expected;
};

class FFmpegProgressLineTest : public ::testing::TestWithParam<ProgressCase> {};

// Despite its name, out_time_ms counts microseconds: 30000000 is 30 s, and 30 / 120 gives 0.25.
// Results are clamped, so 150 s of 120 gives 1.0 and -5000 gives 0.0. "N/A" or a duration of 0 or
// -3 gives -1.0, and a carriage return at the end of the line is ignored.
TEST_P(FFmpegProgressLineTest, ReadsOutTimeAsMicroseconds)
{
    const auto value = FFmpegRunner::progressOfLine(GetParam().line, GetParam().duration);
    // Fatal, because the comparison below dereferences expected: once both sides agree on having a
    // value, a set value means expected is set too.
    ASSERT_EQ(value.has_value(), GetParam().expected.has_value());
    if (value) {
        EXPECT_DOUBLE_EQ(*value, *GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, FFmpegProgressLineTest,
                         ::testing::Values(ProgressCase{"out_time_ms=30000000", 120, 0.25},
                                           ProgressCase{"out_time_ms=150000000", 120, 1.0},
                                           ProgressCase{"out_time_ms=-5000", 120, 0.0},
                                           ProgressCase{"out_time_ms=N/A", 120, -1.0},
                                           ProgressCase{"out_time_ms=30000000", 0, -1.0},
                                           ProgressCase{"out_time_ms=30000000", -3, -1.0},
                                           ProgressCase{"out_time_ms=60000000\r", 120, 0.5},
                                           ProgressCase{"out_time=00:00:30.000000", 120, std::nullopt},
                                           ProgressCase{"progress=continue", 120, std::nullopt}));

// The runner has to hold back an unfinished line until its rest arrives. Here "out_time_ms=6" and,
// 0.3 s later, "0000000" must join to 60000000, which is 0.5 of 120 s; read on its own, the first
// piece would report a position close to zero.
TEST(FFmpegRunnerTest, ReportsEveryProgressLineInOrderEvenWhenAChunkCutsOne)
{
    test::TempDir dir;
    // The second line arrives in two pieces with a pause between them.
    const QString tool = test::writeScript(dir.path(), QStringLiteral("fake-ffmpeg"), QStringLiteral(R"(
printf 'frame=1\nout_time_ms=30000000\nout_time_ms=6'
sleep 0.3
printf '0000000\nprogress=continue\nout_time_ms=N/A\nout_time_ms=120000000'
exit 0
)"));
    const RunResult result = runAndWait(tool, {QStringLiteral("out.mp4")}, 120);
    EXPECT_EQ(result.outcome.status, Status::Succeeded);
    // The frame and progress lines add nothing, and N/A adds -1.0. The final 1.0 comes from a line
    // with no line feed, so what is left in the buffer at exit must still be read, and before the
    // outcome is reported.
    EXPECT_EQ(result.progress, (std::vector<double>{0.25, 0.5, -1.0, 1.0}));
    EXPECT_FALSE(result.progressAfterOutcome);
}

// The script appends each argument it gets to a file, one per line. Were the command put together
// as shell text, the quotes, the semicolon and the blanks in the name would split or change it.
TEST(FFmpegRunnerTest, ArgumentsReachTheChildUnchanged)
{
    test::TempDir dir;
    const QString record = dir.file(QStringLiteral("args.txt"));
    // arg() replaces the numbered %1 with the record's path and leaves printf's %s alone.
    const QString tool = test::writeScript(dir.path(), QStringLiteral("fake-ffmpeg"),
                                           QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n").arg(record));
    const QString odd = QStringLiteral("a file; with 'quotes' \"and\" blanks é.mkv");
    const RunResult result = runAndWait(tool, {QStringLiteral("-i"), odd, QStringLiteral("out.mp4")}, 0);
    EXPECT_EQ(result.outcome.status, Status::Succeeded);
    // Besides the test's own arguments the child sees the three progress arguments, in the place
    // finalArguments gives them. The file is read as UTF-8 because of the é.
    EXPECT_EQ(QString::fromUtf8(varnel::test::readFile(record)),
              QStringLiteral("-i\n") + odd + QStringLiteral("\n-nostats\n-progress\npipe:1\nout.mp4\n"));
}

// A shell script that fails in some way and the failure text it should lead to.
struct FailureCase {
    const char* name;
    const char* script;
    // A function, so that a long text can be computed, as longErrorTail does, and not written out.
    std::function<QString()> expected;
};

class FFmpegFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Runs the script as the tool and compares the whole failure text, so that a surplus blank, a half
// character or a missing line shows up too.
TEST_P(FFmpegFailureTest, FailsWithTheEndOfTheErrorOutput)
{
    test::TempDir dir;
    const QString tool = test::writeScript(dir.path(), QStringLiteral("fake-ffmpeg"), QString::fromUtf8(GetParam().script));
    const RunResult result = runAndWait(tool, {QStringLiteral("out.mp4")}, 10);
    EXPECT_EQ(result.outcome.status, Status::Failed);
    EXPECT_EQ(result.outcome.failureText, GetParam().expected());
}

QString longErrorTail()
{
    // 10,000 bytes: lines "line NNNN xxxxx…" written by the script below; the tail is its last
    // 300 bytes, trimmed.
    QByteArray all;
    for (int i = 0; i < 200; ++i)
        all += QByteArray("line ") + QByteArray::number(1000 + i) + QByteArray(" ") + QByteArray(39, 'x') + '\n';
    return QString::fromUtf8(all.right(300)).trimmed();
}

// With nothing usable in the error output, the text falls back to "exit" and the status; blank
// lines alone and bytes that aren't UTF-8, such as octal 377, count as nothing usable. An "é"
// takes two bytes: one "x" and 150 of them make 301 bytes, whose last 300 are the 150 whole
// characters, while with the "x" at the end the same window begins on a second byte, leaving 149
// and the "x".
INSTANTIATE_TEST_SUITE_P(
    Failures, FFmpegFailureTest,
    ::testing::Values(
        FailureCase{"LongErrorOutput",
                    "i=1000; while [ $i -lt 1200 ]; do printf 'line %d xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\\n' $i >&2; "
                    "i=$((i+1)); done; exit 1\n",
                    longErrorTail},
        FailureCase{"NoErrorOutput", "exit 1\n", [] { return QStringLiteral("exit 1"); }},
        FailureCase{"OnlyBlankLines", "printf '\\n\\n  \\n' >&2; exit 1\n", [] { return QStringLiteral("exit 1"); }},
        FailureCase{"StatusTwo", "echo 'Invalid data found when processing input' >&2; exit 2\n",
                    [] { return QStringLiteral("Invalid data found when processing input"); }},
        // The last 300 bytes start inside a two-byte character.
        FailureCase{"CutInsideACharacter", "printf 'x' >&2; i=0; while [ $i -lt 150 ]; do printf 'é' >&2; i=$((i+1)); done; exit 3\n",
                    [] { return QString(150, QChar(0xe9)); }},
        // 301 bytes: the last 300 start on the second byte of the first "é", which is left out.
        FailureCase{"CutInsideACharacterOdd", "i=0; while [ $i -lt 150 ]; do printf 'é' >&2; i=$((i+1)); done; printf 'x' >&2; exit 3\n",
                    [] { return QString(149, QChar(0xe9)) + u'x'; }},
        FailureCase{"NotUtf8", "printf 'bad \\377 byte' >&2; exit 3\n", [] { return QStringLiteral("exit 3"); }},
        // ffmpeg 5.1 says it couldn't write the output's end and still exits with status 0.
        FailureCase{"WriteErrorWithStatusZero",
                    "printf 'size=       9kB time=00:00:00.00 bitrate=N/A speed=N/A    \\rError writing trailer of "
                    "out.mp4: No space left on device\\nsize=      24kB time=00:00:01.98 bitrate=  99.0kbits/s\\n"
                    "Error closing file out.mp4: No space left on device\\n' >&2; exit 0\n",
                    [] {
                        // The carriage return ends a line as a line feed does, so the first
                        // statistics update is dropped without taking the error behind it along.
                        // Both error lines remain, and they make the run fail although the child
                        // exited with 0.
                        return QStringLiteral("Error writing trailer of out.mp4: No space left on device\n"
                                              "Error closing file out.mp4: No space left on device");
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// A tool that can't be launched has no error output and no exit status, yet the outcome must still
// arrive. The wording of the launch error isn't fixed here, just that there is one.
TEST(FFmpegRunnerTest, AMissingToolFailsWithTheLaunchError)
{
    const RunResult result = runAndWait(QStringLiteral("/nonexistent/ffmpeg"), {QStringLiteral("out.mp4")}, 10);
    EXPECT_EQ(result.outcome.status, Status::Failed);
    EXPECT_FALSE(result.outcome.failureText.isEmpty());
}

// SIGKILL can't be trapped, so the marker file proves that the child got SIGTERM and had time to
// act on it. The shell runs a trap after its current command ends, which is why the script loops
// over short sleeps and not one long one.
TEST(FFmpegRunnerTest, CancellingStopsTheChildWithSigtermAndEndsCancelled)
{
    test::TempDir dir;
    const QString marker = dir.file(QStringLiteral("got-term"));
    const QString started = dir.file(QStringLiteral("started"));
    // Exits 0 on SIGTERM: the run still ends as cancelled.
    const QString tool = test::writeScript(dir.path(), QStringLiteral("fake-ffmpeg"), QStringLiteral(R"(
trap 'touch "%1"; exit 0' TERM
touch "%2"
while true; do sleep 0.05; done
)").arg(marker, started));
    auto cancellation = Cancellation::make();
    const RunResult result = runAndWait(tool, {QStringLiteral("out.mp4")}, 10, cancellation, [&] {
        // The script creates this file after it has set its trap. Cancelling earlier could end the
        // shell before the trap exists, and the marker would be missing. The fatal check leaves
        // just this lambda; runAndWait still goes on to wait for the outcome.
        ASSERT_TRUE(test::waitFor([&] { return QFileInfo::exists(started); }));
        cancellation->cancel();
    });
    // The request to cancel outweighs the exit status: 0 would otherwise count as success.
    EXPECT_EQ(result.outcome.status, Status::Cancelled);
    EXPECT_TRUE(QFileInfo::exists(marker));
}

// The empty trap makes the shell and the sleeps it starts ignore SIGTERM, and the loop has no end,
// so the run can't finish unless the runner goes on to a signal that can't be ignored.
TEST(FFmpegRunnerTest, AChildThatIgnoresSigtermIsKilled)
{
    test::TempDir dir;
    const QString started = dir.file(QStringLiteral("started"));
    const QString tool = test::writeScript(dir.path(), QStringLiteral("fake-ffmpeg"), QStringLiteral(R"(
trap '' TERM
touch "%1"
while true; do sleep 0.05; done
)").arg(started));
    auto cancellation = Cancellation::make();
    const RunResult result = runAndWait(tool, {QStringLiteral("out.mp4")}, 10, cancellation, [&] {
        // The same handshake as in the test before: the file appears once SIGTERM is ignored. A
        // cancel sent sooner could end the shell at the first signal and leave the kill untested.
        ASSERT_TRUE(test::waitFor([&] { return QFileInfo::exists(started); }));
        cancellation->cancel();
    });
    EXPECT_EQ(result.outcome.status, Status::Cancelled);
}

// The script leaves a file behind if it runs at all. A cancellation that is already set must still
// lead to an outcome through the callback, or runAndWait would wait in vain, but without a child.
TEST(FFmpegRunnerTest, ACancelBeforeTheStartLaunchesNothing)
{
    test::TempDir dir;
    const QString marker = dir.file(QStringLiteral("ran"));
    const QString tool = test::writeScript(dir.path(), QStringLiteral("fake-ffmpeg"), QStringLiteral("touch '%1'\n").arg(marker));
    auto cancellation = Cancellation::make();
    cancellation->cancel();
    const RunResult result = runAndWait(tool, {QStringLiteral("out.mp4")}, 10, cancellation);
    EXPECT_EQ(result.outcome.status, Status::Cancelled);
    EXPECT_FALSE(QFileInfo::exists(marker));
}

// Needs ffmpeg with its lavfi input and libx264. The picture is generated, so no media file is
// required, and the blank in the output's name goes through the real tool too.
TEST(FFmpegRunnerTest, ConvertsWithRealFFmpegAndReportsFractions)
{
    test::TempDir dir;
    const QString output = dir.file(QStringLiteral("out put.mp4"));
    const RunResult result = runAndWait(QStringLiteral("/usr/bin/ffmpeg"),
                                        {"-y", "-nostdin", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2",
                                         "-c:v", "libx264", "-pix_fmt", "yuv420p", output},
                                        2.0);
    // Fatal, and it prints the failure text: after a failed conversion the checks on the file and
    // the progress would only add noise.
    ASSERT_EQ(result.outcome.status, Status::Succeeded) << result.outcome.failureText.toStdString();
    EXPECT_GT(QFileInfo(output).size(), 0);
    // Fatal, since back() on an empty vector is undefined.
    ASSERT_FALSE(result.progress.empty());
    // Also rules out the -1.0 of an unknown position: the duration is given and each report must
    // yield a fraction.
    for (double value : result.progress)
        EXPECT_TRUE(value >= 0.0 && value <= 1.0) << value;
    // At 25 frames a second, the last of the 50 frames starts at 1.96 s, which is 0.98 of the 2 s;
    // requiring exactly 1.0 would be too strict.
    EXPECT_GT(result.progress.back(), 0.9); // the last frame starts just before the end
}

// ffmpeg opens every run with its version banner and ends a conversion with its statistics;
// a failure shows the tool's own error, not them, within the same 300 bytes.
struct OwnErrorCase {
    // Becomes the last part of the test's name, through the function at the end of the
    // instantiation, so it has to be unique in its table and made of letters, digits or
    // underscores.
    const char* name;
    QByteArray errorOutput;
    QString expected;
};

class FFmpegOwnErrorTest : public ::testing::TestWithParam<OwnErrorCase> {};

// Calls failureText directly with "exit 1" as the text to fall back on when nothing is left. Both
// sides become std::string so that a mismatch is printed readably.
TEST_P(FFmpegOwnErrorTest, TheFailureTextLeavesOutBannerAndStatistics)
{
    EXPECT_EQ(FFmpegRunner::failureText(GetParam().errorOutput, QStringLiteral("exit 1")).toStdString(),
              GetParam().expected.toStdString());
}

// Ends with a line feed, so a case can append its own lines directly. The indentation and the
// padded version numbers matter: an unindented "libavcodec" line is an error and has to stay.
const QByteArray kBanner = "ffmpeg version 7.1 Copyright (c) 2000-2024 the FFmpeg developers\n"
                           "  built with gcc 14 (GCC)\n"
                           "  configuration: --prefix=/usr --enable-gpl --enable-libx264 --enable-libdav1d\n"
                           "  libavutil      59. 39.100 / 59. 39.100\n"
                           "  libavcodec     61. 19.100 / 61. 19.100\n"
                           "  libavformat    61.  7.100 / 61.  7.100\n"
                           "  libswresample   5.  3.100 /  5.  3.100\n"
                           "  libpostproc    58.  3.100 / 58.  3.100\n";

// Filtering comes before cutting. The 400 "e" and 100 "f" lines show it: once the banner and
// statistics are gone, the last 300 bytes begin inside the "e" line, so that line is dropped whole
// and the "f" line is left. A single long line is cut instead; its final line feed counts towards
// the 300 and is trimmed later, so 275 "l" and the 24 characters after them remain. "Conversion
// failed!" is left out where a more specific error stands before it.
INSTANTIATE_TEST_SUITE_P(
    Outputs, FFmpegOwnErrorTest,
    ::testing::Values(
        OwnErrorCase{"BannerThenError", kBanner + "/home/me/Locked.mkv: Permission denied\n",
                     QStringLiteral("/home/me/Locked.mkv: Permission denied")},
        OwnErrorCase{"OnlyTheBanner", kBanner, QStringLiteral("exit 1")},
        // Updates ended by carriage returns, the last one by a line feed; the closing sizes
        // carry the output's log context.
        OwnErrorCase{"StatisticsAroundTheError",
                     kBanner + "Stream mapping:\n"
                               "frame=   12 fps=0.0 q=2.0 size=     256KiB time=00:00:00.48 bitrate=4369.1kbits/s speed=0.9x\r"
                               "frame=   24 fps= 23 q=2.0 size=     512KiB time=00:00:00.96 bitrate=4369.1kbits/s speed=0.9x\r"
                               "[out#0/mp4 @ 0x55d0c8] Error muxing a packet\n"
                               "[out#0/mp4 @ 0x55d0c8] Error writing trailer: No space left on device\n"
                               "[out#0/mp4 @ 0x55d0c8] video:512KiB audio:0KiB subtitle:0KiB other streams:0KiB global "
                               "headers:0KiB muxing overhead: unknown\n"
                               "frame=   25 fps= 23 q=-1.0 Lsize=     512KiB time=00:00:01.00 bitrate=4194.3kbits/s speed=0.9x "
                               "elapsed=0:00:01.07    \n"
                               "Conversion failed!\n",
                     QStringLiteral("Stream mapping:\n"
                                    "[out#0/mp4 @ 0x55d0c8] Error muxing a packet\n"
                                    "[out#0/mp4 @ 0x55d0c8] Error writing trailer: No space left on device")},
        // Lines that only look like the banner or the statistics are the tool's own.
        OwnErrorCase{"LookAlikesStay",
                     "built with care: not a banner line\n"
                     "  Stream #0:0: Video: h264, yuv420p, 1280x720\n"
                     "frame= is not a statistics line without a time\n"
                     "libavcodec 61. 19.100 is too old\n",
                     QStringLiteral("built with care: not a banner line\n"
                                    "  Stream #0:0: Video: h264, yuv420p, 1280x720\n"
                                    "frame= is not a statistics line without a time\n"
                                    "libavcodec 61. 19.100 is too old")},
        // The 300 bytes are taken from what is left, from the first line that starts within them.
        OwnErrorCase{"ThreeHundredBytesOfTheErrorsAlone",
                     QByteArray(400, 'e') + "\n" + kBanner
                         + "size=       0KiB time=00:00:00.04 bitrate=   0.0kbits/s speed=N/A\r"
                         + "size=     256KiB time=00:00:01.50 bitrate=1398.1kbits/s speed=3.1x\n" + QByteArray(100, 'f') + "\n",
                     QString::fromLatin1(QByteArray(100, 'f'))},
        // The encoders' closing summaries carry no fault; the error before them is the text.
        OwnErrorCase{"EncoderSummariesLeftOut",
                     kBanner + "[out#0/mp4 @ 0x55a880f04000] Could not write header for output file #0 (incorrect codec "
                               "parameters ?): No space left on device\n"
                               "[libx264 @ 0x55a880f049c0] frame I:1     Avg QP:20.00  size:  1234\n"
                               "[libx264 @ 0x55a880f049c0] mb I  I16..4: 50.0%  0.0% 50.0%\n"
                               "[libx264 @ 0x55a880f049c0] coded y,uvDC,uvAC intra: 1.2% 3.4% 0.0%\n"
                               "[libx264 @ 0x55a880f049c0] i16 v,h,dc,p: 97%  0%  3%  0%\n"
                               "[libx264 @ 0x55a880f049c0] kb/s:125.40\n"
                               "[libx264 @ 0x55a880f049c0] final ratefactor: 35.00\n"
                               "[aac @ 0x55a880f05100] Qavg: 45927.652\n"
                               "[aac @ 0x55a880f05100] 2 frames left in the queue on closing\n"
                               "x265 [info]: frame I:      1, Avg QP:29.28  kb/s: 1316.40\n"
                               "Conversion failed!\n",
                     QStringLiteral("[out#0/mp4 @ 0x55a880f04000] Could not write header for output file #0 (incorrect "
                                    "codec parameters ?): No space left on device")},
        // x265 closes with a line of its own, without a context.
        OwnErrorCase{"X265ClosingLineLeftOut",
                     "[out#0/mp4 @ 0x55a880f04000] Error writing trailer: No space left on device\n"
                     "x265 [info]: consecutive B-frames: 3.8% 0.0% 0.0% 96.2%\n"
                     "encoded 100 frames in 0.95s (104.89 fps), 447.64 kb/s, Avg QP:34.72\n"
                     "Conversion failed!\n",
                     QStringLiteral("[out#0/mp4 @ 0x55a880f04000] Error writing trailer: No space left on device")},
        // An encoder's own error is no summary.
        OwnErrorCase{"EncoderErrorsStay",
                     "[libx264 @ 0x55a880f049c0] width not divisible by 2 (161x120)\n"
                     "[aac @ 0x55a880f05100] Too many bits per frame requested\n"
                     "Conversion failed!\n",
                     QStringLiteral("[libx264 @ 0x55a880f049c0] width not divisible by 2 (161x120)\n"
                                    "[aac @ 0x55a880f05100] Too many bits per frame requested")},
        // The text never starts in the middle of a line when a whole one fits.
        OwnErrorCase{"StartsAtALineBoundary",
                     "[out#0/mp4 @ 0x55a880f04000] Could not write header for output file #0 (incorrect codec parameters ?): "
                     "No space left on device\n"
                         + QByteArray(230, 'w') + "\nError initializing output stream 0:0 --\n",
                     QString::fromLatin1(QByteArray(230, 'w') + "\nError initializing output stream 0:0 --")},
        // A single line longer than 300 bytes keeps its end.
        OwnErrorCase{"OneLongLineKeepsItsEnd", QByteArray(350, 'l') + " No space left on device\n",
                     QString::fromLatin1(QByteArray(275, 'l') + " No space left on device")}),
    [](const auto& info) { return std::string(info.param.name); });

// A command line that makes the real ffmpeg fail, and a part of the error it should print.
struct RealFailureCase {
    const char* name;
    // The arguments, given the test's folder; the output path last.
    std::function<QStringList(const QString& folder)> arguments;
    // Compared as a part of the text, as the rest, such as contexts and addresses in memory,
    // differs between runs and builds.
    const char* ownError;
};

class FFmpegRealFailureTest : public ::testing::TestWithParam<RealFailureCase> {};

// Checks the filter against what the installed ffmpeg really prints, which the fixed samples above
// can't do.
TEST_P(FFmpegRealFailureTest, FailsWithFFmpegsOwnErrorNotItsBannerOrStatistics)
{
    test::TempDir dir;
    const RunResult result = runAndWait(QStringLiteral("/usr/bin/ffmpeg"), GetParam().arguments(dir.path()), 1.0);
    ASSERT_EQ(result.outcome.status, Status::Failed);
    const QString& text = result.outcome.failureText;
    EXPECT_TRUE(text.contains(QLatin1String(GetParam().ownError))) << text.toStdString();
    // Pieces of the banner and of the statistics; one of them in the text means that the filter
    // missed a line.
    for (const char* notAnError : {"ffmpeg version", "configuration:", "libavutil", "libpostproc", "frame=", "time=",
                                   "bitrate=", "muxing overhead"})
        EXPECT_FALSE(text.contains(QLatin1String(notAnError))) << notAnError << " in: " << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    RealFFmpeg, FFmpegRealFailureTest,
    ::testing::Values(
        // Running as root reads any file: a folder is the input ffmpeg can't open.
        RealFailureCase{"UnreadableInput",
                        [](const QString& folder) {
                            // The folder carries a film's name. Opening it as input fails for
                            // every user, whereas removed read permission wouldn't stop root.
                            QDir(folder).mkdir(QStringLiteral("Locked.mkv"));
                            return QStringList{"-y", "-nostdin", "-i", folder + QStringLiteral("/Locked.mkv"), "-c", "copy",
                                               folder + QStringLiteral("/out.mp4")};
                        },
                        "Is a directory"},
        // /dev/full takes the output and refuses every write as a full disk does.
        RealFailureCase{"FullDiskWithPicture",
                        [](const QString&) {
                            // /dev/full has no extension to choose a format by, so -f names it. It
                            // also exists already, and with -nostdin ffmpeg can't ask whether to
                            // overwrite it, hence -y.
                            return QStringList{"-y", "-nostdin", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1",
                                               "-c:v", "rawvideo", "-f", "nut", "/dev/full"};
                        },
                        "No space left on device"},
        RealFailureCase{"FullDiskWithSoundOnly",
                        [](const QString&) {
                            // Without a picture the statistics begin with "size=" and not
                            // "frame=", so this covers the other form of the line.
                            return QStringList{"-y", "-nostdin", "-f", "lavfi", "-i", "sine=duration=5", "-f", "s16le",
                                               "/dev/full"};
                        },
                        "No space left on device"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Error output as ffmpeg prints it, and whether it says that the output couldn't be written.
struct WriteErrorCase {
    const char* name;
    QByteArray output;
    bool writeError;
};

class ReportsWriteErrorTest : public ::testing::TestWithParam<WriteErrorCase> {};

// Only ffmpeg's own lines count; its listings repeat paths and tag values the user wrote.
TEST_P(ReportsWriteErrorTest, CountsOnlyFFmpegsOwnErrorLines)
{
    EXPECT_EQ(reportsWriteError(GetParam().output), GetParam().writeError);
}

// The cases that count have the phrase in a line of ffmpeg's own, with or without a context in
// brackets. In the others it sits in an indented listing or in a quoted path. A path broken over
// lines is followed until a line ends with the closing quote and colon; in
// AQuoteBeforeTheLineBreak the name itself holds such an ending, so the line after it must be
// recognised by its own. The last case is the reverse: a real error is split by the name, its
// reason stands on the next line, and it must still count.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReportsWriteErrorTest,
    ::testing::Values(
        WriteErrorCase{"TrailerNotWritten",
                       "Error writing trailer of /m/.varnel-tag-1.mp3: No space left on device\n", true},
        WriteErrorCase{"PacketNotWritten", "av_interleaved_write_frame(): No space left on device\n", true},
        WriteErrorCase{"WithItsContext", "[out#0/mp4 @ 0x55a880f04000] Error writing trailer: Disk quota exceeded\n", true},
        WriteErrorCase{"AnOpenThatFoundNoRoom", "/m/out.flac: No space left on device\n", true},
        WriteErrorCase{"PhrasesInTheInputsName",
                       "Input #0, ogg, from '/m/Error closing file.ogg':\n"
                       "  Duration: 00:00:02.00, start: 0.000000, bitrate: 80 kb/s\n"
                       "Output #0, ogg, to '/m/No space left on device.ogg':\n",
                       false},
        WriteErrorCase{"PhrasesInTags",
                       "  Metadata:\n"
                       "    title           : No space left on device\n"
                       "    artist          : Error closing file\n"
                       "                    : av_interleaved_write_frame(): No space left on device\n"
                       "  Stream #0:0: Audio: vorbis, 44100 Hz, mono, fltp, 80 kb/s\n",
                       false},
        // ffmpeg prints a path as given: after a line break in a name, the name's rest stands
        // on lines of its own, unindented, up to the quote that closes it.
        WriteErrorCase{"LineBreakInTheOutputsName",
                       "Output #0, ogg, to '/m/song\nError closing file: No space left on device.ogg':\n"
                       "  Metadata:\n"
                       "    encoder         : Lavf59.27.100\n",
                       false},
        WriteErrorCase{"LineBreaksInTheInputsName",
                       "Input #0, ogg, from '/m/a\nav_interleaved_write_frame(): x\nError writing trailer.ogg':\n"
                       "  Duration: 00:00:02.00, start: 0.000000, bitrate: 80 kb/s\n",
                       false},
        WriteErrorCase{"AQuoteBeforeTheLineBreak",
                       "Output #0, ogg, to '/m/a':\nError closing file.ogg':\n  Metadata:\n", false},
        // Kept from its end, the output may begin inside a path.
        WriteErrorCase{"TailBeginsInsideAName",
                       "Error closing file.ogg':\n  Metadata:\n    encoder         : Lavf59.27.100\n", false},
        WriteErrorCase{"OwnErrorAfterABrokenName",
                       "Output #0, ogg, to '/m/a\nb.ogg':\n  Metadata:\n    encoder         : Lavf59.27.100\n"
                       "size=       5kB time=00:00:00.98 bitrate=  42.8kbits/s speed=31.5x\n"
                       "Error writing trailer of /m/a\nb.ogg: No space left on device\n",
                       true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// The stall limit, short for the test and put back after it.
class FFmpegRunnerStall : public ::testing::Test {
protected:
    // One second keeps the test of a stuck tool short. It is set before the test's body, and so
    // before a run starts.
    void SetUp() override { stall_limit::set(std::chrono::milliseconds(1000)); }
    // Runs after a failed test as well, and also undoes a limit that a test's body has set for
    // itself.
    void TearDown() override { stall_limit::set(stall_limit::kDefault); }
};

// A tool that prints nothing and writes nothing (as one stuck opening its input) is killed
// and the run fails with a plain reason.
TEST_F(FFmpegRunnerStall, ARunThatMakesNoProgressIsStopped)
{
    test::TempDir dir;
    // exec replaces the shell with sleep, so the process the runner started is the one that hangs,
    // and killing it leaves no child behind. Ten minutes are far beyond the limit, so the end
    // can't come from the script.
    const QString tool = test::writeScript(dir.path(), QStringLiteral("fake-ffmpeg"), QStringLiteral("exec sleep 600"));
    const RunResult result = runAndWait(tool, {dir.file(QStringLiteral("out.mp4"))}, 10);
    EXPECT_EQ(result.outcome.status, Status::Failed);
    // The message names the tool by its file name, without the folder.
    EXPECT_EQ(result.outcome.failureText, QStringLiteral("fake-ffmpeg stopped making progress and was stopped."));
}

// Runs longer than the stall limit that keep reporting progress, or only keep writing their
// output (as a "+faststart" pass does), run to their end.
TEST_F(FFmpegRunnerStall, ARunThatKeepsGoingIsNotStopped)
{
    // Each step is 0.1 s; the limit is far above a step even on a busy machine, yet the whole
    // run outlasts it.
    stall_limit::set(std::chrono::milliseconds(2500));
    test::TempDir dir;
    // Each script takes 40 steps of 0.1 s, about 4 s against a limit of 2.5 s, and shows one sign
    // of life. "reporting" prints positions from 100000 to 4000000 microseconds. "writing" finds
    // the output as its last argument, where the runner keeps it, and appends to it. "reading"
    // opens the input, its second argument, on every step; it pauses with a timed read on a pipe
    // that stays silent, because a sleep would be a child process of its own.
    const std::pair<const char*, QString> cases[] = {
        {"reporting", QStringLiteral("for i in $(seq 40); do echo out_time_ms=${i}00000; sleep 0.1; done")},
        {"writing", QStringLiteral("for last; do :; done\nfor i in $(seq 40); do echo more >> \"$last\"; sleep 0.1; done")},
        // Reads its input, writes nothing yet (one process throughout, no child between reads).
        {"reading", QStringLiteral("exec bash -c 'exec 9<> <(:); for i in {1..40}; do read -r x < \"$2\"; "
                                   "read -t 0.1 -u 9 y; done; exit 0' bash \"$@\"")},
    };
    // All three runs get this input, but just "reading" opens it; it needs content so that its
    // reads return bytes.
    const QString input = dir.write(QStringLiteral("in.mkv"), QByteArray("packet\n").repeated(100));
    for (const auto& [name, body] : cases) {
        // Names the case in a failure message, as the three share the same checks.
        SCOPED_TRACE(name);
        const QString tool = test::writeScript(dir.path(), QString::fromLatin1(name), body);
        // Each case has its own script and output file, so one can't pass on what another wrote.
        // With a duration of 3 s, the reports past 3 s no longer raise the fraction, and the run
        // must still go on to its end.
        const RunResult result = runAndWait(tool, {"-i", input, dir.file(QString::fromLatin1(name) + ".mp4")}, 3);
        EXPECT_EQ(result.outcome.status, Status::Succeeded) << result.outcome.failureText.toStdString();
    }
}
