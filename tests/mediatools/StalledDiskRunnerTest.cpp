// The tool runners with a disk that stops answering (a gocryptfs mount under kill -STOP): the
// thread that runs them never waits on the disk, a child that makes no progress is stopped, one
// that can't die is left behind, and this program holds no descriptor of the disk once the
// child has its own.
#include "mediatools/FFmpegRunner.h"
#include "mediatools/MediaInputGuard.h"
#include "mediatools/OpenedFile.h"
#include "mediatools/StallLimit.h"
#include "mediatools/ToolProcess.h"
#include "support/StoppedMount.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace varnel;

namespace {

// Whether this process holds a descriptor of a file under `folder` (read from the links in
// /proc, which name the file without asking its file system).
bool holdsFileUnder(const QString& folder)
{
    const QString fds = QStringLiteral("/proc/self/fd");
    const QStringList entries = QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (QFile::symLinkTarget(fds + QLatin1Char('/') + entry).startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

// The ffmpeg children of this process that still run.
QList<qint64> runningFFmpegChildren()
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const qsizetype open = text.indexOf('(');
        if (close < 0 || open < 0)
            continue;
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (text.mid(open + 1, close - open - 1) == "ffmpeg" && fields.size() > 1 && fields.at(0) != "Z"
            && fields.at(1) == self)
            found.append(entry.toLongLong());
    }
    return found;
}

// The mount, stopped on request, and a watchdog that lets it answer again after a while, so a
// runner that does wait on it ends the test instead of hanging it (and shows in the heartbeat).
class StalledDiskRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::fuseWorks())
            GTEST_SKIP() << "no FUSE or gocryptfs";
        mount = std::make_unique<test::GocryptfsMount>(dir, dir.file("cipher"), dir.file("mnt"));
        ASSERT_TRUE(mount->mounted());
        stall_limit::set(std::chrono::milliseconds(1500));
    }

    void TearDown() override
    {
        stall_limit::set(stall_limit::kDefault);
        if (watchdog.joinable()) {
            {
                std::lock_guard lock(mutex);
                done = true;
            }
            finished.notify_all();
            watchdog.join();
        }
        if (mount)
            mount->resume();
    }

    void stopWithWatchdog()
    {
        ASSERT_TRUE(mount->stop());
        watchdog = std::thread([this] {
            std::unique_lock lock(mutex);
            if (!finished.wait_for(lock, std::chrono::seconds(60), [this] { return done; }))
                mount->resume();
        });
    }

    test::TempDir dir;
    std::unique_ptr<test::GocryptfsMount> mount;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog;
};

// A child started while this program holds a file of the stopped disk can't reach exec (exec
// closes the descriptors it doesn't inherit, and a close on that disk waits for it): the start
// doesn't wait for it, the child is stopped by the stall limit and left behind, and each runner
// ends with the stall's reason.
TEST_F(StalledDiskRunnerTest, AChildThatCantReachExecIsStoppedAndLeftBehind)
{
    const QString onDisk = mount->point() + "/held.mkv";
    ASSERT_TRUE(QFile(onDisk).open(QIODevice::WriteOnly));
    OpenedFilePtr held = OpenedFile::openChecked(onDisk);
    ASSERT_TRUE(held);
    const auto closeLater = qScopeGuard([&] {
        mount->resume();
        held.reset();
    });
    const QString tool = test::writeScript(dir.path(), "tool", "exit 0");
    stopWithWatchdog();
    test::MainThreadHeartbeat heartbeat;

    std::optional<FFmpegRunner::Outcome> outcome;
    FFmpegRunner::run(tool, {dir.file("out.mp4")}, 0, {}, [&](const FFmpegRunner::Outcome& o) { outcome = o; });
    const QFuture<ToolProcess::RunResult> run = ToolProcess::run(tool, {dir.file("out.wav")});
    const QFuture<std::optional<QByteArray>> capture =
        ToolProcess::capture(tool, {}, ToolPriority::utility, ToolProcess::ExitRule::anyExit);
    ASSERT_TRUE(test::waitFor([&] { return outcome && run.isFinished() && capture.isFinished(); }, 90000));
    EXPECT_EQ(outcome->status, FFmpegRunner::Outcome::Status::Failed);
    EXPECT_TRUE(outcome->stalled);
    EXPECT_EQ(outcome->failureText, QStringLiteral("tool stopped making progress and was stopped."));
    EXPECT_EQ(run.result().stopped, ToolProcess::Stop::stalled);
    EXPECT_FALSE(capture.result().has_value());
    // A held main thread shows a gap of the watchdog's 60 s; a free one stays far below this.
    EXPECT_LT(heartbeat.longestGapMs(), 10000);
}

// ffmpeg reading a file of the disk when it stops answering: this program's copy of the checked
// input is already closed (ffmpeg has its own), the run is stopped for making no progress, and
// ffmpeg, which may not die while the disk is stopped, is left behind. Through both runners.
TEST_F(StalledDiskRunnerTest, AnInputThatStopsAnsweringStopsTheRunAndHoldsNothing)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    const QString local = dir.file("long.ogg");
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=f=440:r=8000:d=2400", "-ac", "1", "-c:a", "libvorbis",
                                 "-q:a", "0", local}));
    const QString source = mount->point() + "/long.ogg";
    ASSERT_TRUE(QFile::copy(local, source));
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    const QStringList decode{"-y", "-nostdin", "-i", source, "-vn", "-acodec", "pcm_s16le", "-f", "caf"};

    for (const bool onWorker : {false, true}) {
        SCOPED_TRACE(onWorker ? "ToolProcess" : "FFmpegRunner");
        ASSERT_TRUE(mount->resume());
        ASSERT_TRUE(test::waitFor([] { return runningFFmpegChildren().isEmpty(); }));
        const QString output = dir.file(onWorker ? "worker.caf" : "runner.caf");
        std::optional<FFmpegRunner::Outcome> outcome;
        QFuture<ToolProcess::RunResult> result;
        if (onWorker)
            result = MediaInputGuard::run(ffmpeg, decode + QStringList{output}, {ToolJobBounds::kWholeFileTimeLimit, {}});
        else
            MediaInputGuard::runFFmpeg(ffmpeg, decode + QStringList{output}, 2400, {},
                                       [&](const FFmpegRunner::Outcome& o) { outcome = o; });
        bool ran = false;
        ASSERT_TRUE(test::waitFor([&] {
            ran |= !runningFFmpegChildren().isEmpty();
            return !runningFFmpegChildren().isEmpty() && !holdsFileUnder(mount->point());
        })) << (ran ? "ffmpeg ran, but this program held a file of the disk meanwhile" : "ffmpeg never ran");
        ASSERT_TRUE(mount->stop());
        QTest::qWait(2000);
        ASSERT_FALSE(runningFFmpegChildren().isEmpty()) << "ffmpeg finished before the disk stopped";
        test::MainThreadHeartbeat heartbeat;
        ASSERT_TRUE(test::waitFor([&] { return onWorker ? result.isFinished() : outcome.has_value(); }, 60000));
        if (onWorker) {
            EXPECT_EQ(result.result().stopped, ToolProcess::Stop::stalled);
        } else {
            EXPECT_TRUE(outcome->stalled);
            EXPECT_EQ(outcome->failureText, QStringLiteral("ffmpeg stopped making progress and was stopped."));
        }
        EXPECT_LT(heartbeat.longestGapMs(), 10000);
        EXPECT_FALSE(holdsFileUnder(mount->point()));
    }
    ASSERT_TRUE(mount->resume());
    EXPECT_TRUE(test::waitFor([] { return runningFFmpegChildren().isEmpty(); }));
}

// An input whose disk has stopped answering before the run: the guard's check (its open and
// its probe) never gets an answer, so it is given the stall limit as the child would be, and
// each road ends with the stall's reason (a capture with nothing) without waiting for the disk.
TEST_F(StalledDiskRunnerTest, AnInputCheckOnAStoppedDiskEndsWithTheStall)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    const QString local = dir.file("short.ogg");
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=f=440:r=8000:d=1", "-c:a", "libvorbis", local}));
    const QString source = mount->point() + "/short.ogg";
    ASSERT_TRUE(QFile::copy(local, source));
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    const QStringList decode{"-y", "-nostdin", "-i", source, "-f", "caf", dir.file("out.caf")};
    stopWithWatchdog();
    test::MainThreadHeartbeat heartbeat;

    std::optional<FFmpegRunner::Outcome> outcome;
    MediaInputGuard::runFFmpeg(ffmpeg, decode, 1, {}, [&](const FFmpegRunner::Outcome& o) { outcome = o; });
    const QFuture<ToolProcess::RunResult> run = MediaInputGuard::run(ffmpeg, decode);
    const QFuture<std::optional<QByteArray>> capture =
        MediaInputGuard::capture(ffprobe, {"-show_format", source}, ToolPriority::utility);
    ASSERT_TRUE(test::waitFor([&] { return outcome && run.isFinished() && capture.isFinished(); }, 90000));
    EXPECT_EQ(outcome->status, FFmpegRunner::Outcome::Status::Failed);
    EXPECT_TRUE(outcome->stalled);
    EXPECT_EQ(outcome->failureText, QStringLiteral("ffmpeg stopped making progress and was stopped."));
    EXPECT_EQ(run.result().stopped, ToolProcess::Stop::stalled);
    EXPECT_EQ(run.result().failureText, QStringLiteral("ffmpeg stopped making progress and was stopped."));
    EXPECT_FALSE(capture.result().has_value());
    // Every road ended while the disk was still stopped (the watchdog lets it answer only after
    // 60 s, and a check that waited for it would then have run), and the main thread never
    // waited on it.
    EXPECT_LT(heartbeat.longestGapMs(), 10000);
}

} // namespace
