#include "editor/EditorThumbnails.h"

#include "editor/EditorClipThumb.h"
#include "mediatools/ConvertedCopyStore.h"
#include "mediatools/StallLimit.h"
#include "mediatools/ToolSetupModel.h"
#include "support/StoppedDiskWatchdog.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <memory>
#include <optional>

using namespace varnel;

namespace {

// Fake tools, their logs and the frame folder live in one temporary folder.
class EditorThumbnailsTest : public ::testing::Test {
protected:
    EditorThumbnailsTest() { QDir().mkpath(frames()); }

    QString frames() const { return dir.file("frames"); }
    QString log() const { return dir.file("log"); }
    QStringList logLines() const { return QString::fromUtf8(test::readFile(log())).split('\n', Qt::SkipEmptyParts); }
    QStringList framesLeft() const { return QDir(frames()).entryList(QDir::Files | QDir::Hidden); }

    EditorThumbnails::Services services(const QString& ffmpeg)
    {
        EditorThumbnails::Services s;
        s.findFfmpeg = [this, ffmpeg]() -> std::optional<QString> {
            ++lookups;
            return ffmpeg.isEmpty() ? std::nullopt : std::optional(ffmpeg);
        };
        s.convertedCopy = [](const QString&) { return std::nullopt; };
        s.nativeFrame = EditorClipThumb::nativeFrame;
        s.frameFolder = [this](const VaultWorkFolder::SecurePlaces&, const QString&) { return frames(); };
        return s;
    }

    // Collects the files whose requests ended.
    void watch(EditorThumbnails& thumbnails)
    {
        QObject::connect(&thumbnails, &EditorThumbnails::thumbnailReady, [this](const QString& path) { ready << path; });
    }

    static QString systemFfmpeg() { return QStandardPaths::findExecutable("ffmpeg"); }

    // A real one-second video at `path` (copies of one made once): the input guard refuses
    // what isn't media before ffmpeg runs.
    QString clipAt(const QString& path)
    {
        const QString made = dir.file("made.mkv");
        if (!QFile::exists(made))
            test::makeMedia({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=5:duration=1", "-c:v", "mpeg4", made});
        QDir().mkpath(QFileInfo(path).path());
        QFile::copy(made, path);
        return path;
    }

    test::TempDir dir;
    QStringList ready;
    int lookups = 0;
};

TEST_F(EditorThumbnailsTest, RunsThePinnedArgumentsTwiceAndLeavesNoFile)
{
    const QString ffmpeg = test::writeScript(dir.path(), "ffmpeg",
                                             QString("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n"
                                                     "cmp -s \"${10}\" '%3' && echo same-file >> '%1'\n"
                                                     "echo -- >> '%1'\n"
                                                     "stat -c %a \"${15}\" >> '%2'\n"
                                                     ": > \"${15}\"\n"
                                                     "exit 1\n")
                                                 .arg(log(), dir.file("modes"), dir.file("My clip.mkv")));
    EditorThumbnails thumbnails(services(ffmpeg));
    watch(thumbnails);
    const QString clip = dir.file("My clip.mkv");
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=5:duration=1", "-c:v", "mpeg4", clip}));
    thumbnails.request(clip);
    ASSERT_TRUE(test::waitFor([&] { return ready.contains(clip); }));

    // ffmpeg reads the clip through the descriptor the guard checked, never by its name.
    QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 34);
    for (QString& line : lines) {
        if (QRegularExpression("^/dev/fd/[0-9]+$").match(line).hasMatch())
            line = QStringLiteral("<checked>");
    }
    const QString output = lines.at(14);
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(frames())
                                   + "/varnel-thumb-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.jpg$")
                    .match(output)
                    .hasMatch())
        << output.toStdString();
    // The input guard pins the demuxer ffprobe named.
    const QStringList pinned{"-v", "error", "-y", "-nostdin", "-ss", "%1", "-f", "matroska", "-i", "<checked>", "-frames:v",
                             "1", "-vf", "scale=160:-2", output, "same-file", "--"};
    QStringList expected;
    for (const char* seek : {"60", "0"}) {
        for (const QString& argument : pinned)
            expected << (argument == "%1" ? QString(seek) : argument);
    }
    EXPECT_EQ(lines, expected);
    // The frame file is the user's alone before ffmpeg writes a byte.
    EXPECT_EQ(test::readFile(dir.file("modes")), QByteArray("600\n600\n"));
    ASSERT_TRUE(thumbnails.thumbnail(clip).has_value());
    EXPECT_TRUE(thumbnails.thumbnail(clip)->isNull());
    EXPECT_TRUE(framesLeft().isEmpty());
}

// A clip that is really a playlist naming a video elsewhere gets no frame, and ffmpeg never
// runs on it.
TEST_F(EditorThumbnailsTest, AListNamedLikeAClipGetsNoFrame)
{
    const QString secret = dir.file("secret.ts");
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "color=c=red:s=64x48:r=10:d=2", "-c:v", "libx264", secret}));
    const QString clip = dir.write("holiday.mkv", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n"
                                                      + QFile::encodeName(secret) + "\n#EXT-X-ENDLIST\n");
    const QString ffmpeg = test::writeScript(
        dir.path(), "ffmpeg", QString("echo run >> '%1'\nexec '%2' \"$@\"\n").arg(log(), systemFfmpeg()));
    EditorThumbnails thumbnails(services(ffmpeg));
    watch(thumbnails);
    thumbnails.request(clip);
    ASSERT_TRUE(test::waitFor([&] { return ready.contains(clip); }));
    ASSERT_TRUE(thumbnails.thumbnail(clip).has_value());
    EXPECT_TRUE(thumbnails.thumbnail(clip)->isNull());
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_TRUE(framesLeft().isEmpty());
}

TEST_F(EditorThumbnailsTest, FfmpegThatCannotStartEndsTheRequest)
{
    const QString clip = dir.file("a.mkv");
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=5:duration=1", "-c:v", "mpeg4", clip}));
    EditorThumbnails thumbnails(services(dir.file("no-such-ffmpeg")));
    watch(thumbnails);
    thumbnails.request(clip);
    ASSERT_TRUE(test::waitFor([&] { return ready.size() == 1; }));
    EXPECT_TRUE(thumbnails.thumbnail(clip)->isNull());
    EXPECT_EQ(thumbnails.runningCount(), 0);
}

TEST_F(EditorThumbnailsTest, ShortMkvTakesItsFrameOnTheSecondAttempt)
{
    ASSERT_FALSE(systemFfmpeg().isEmpty());
    const QString clip = dir.file("forty.mkv");
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=5:duration=40", "-c:v", "mpeg4", clip}));
    const QString ffmpeg = test::writeScript(
        dir.path(), "ffmpeg", QString("printf '%s\\n' \"$6\" >> '%1'\nexec '%2' \"$@\"\n").arg(log(), systemFfmpeg()));

    EditorThumbnails thumbnails(services(ffmpeg));
    watch(thumbnails);
    thumbnails.request(clip);
    ASSERT_TRUE(test::waitFor([&] { return ready.contains(clip); }));
    EXPECT_EQ(logLines(), (QStringList{"60", "0"}));
    ASSERT_TRUE(thumbnails.thumbnail(clip).has_value());
    EXPECT_EQ(thumbnails.thumbnail(clip)->size(), QSize(160, 120));
    EXPECT_TRUE(framesLeft().isEmpty());
}

TEST_F(EditorThumbnailsTest, UndecodableFileGivesNoFrameAndNoFile)
{
    ASSERT_FALSE(systemFfmpeg().isEmpty());
    QByteArray noise;
    for (int i = 0; i < 8192; ++i)
        noise.append(char((i * 7919) % 251));
    const QString clip = dir.write("broken.mkv", noise);

    EditorThumbnails thumbnails(services(systemFfmpeg()));
    watch(thumbnails);
    thumbnails.request(clip);
    ASSERT_TRUE(test::waitFor([&] { return ready.contains(clip); }));
    ASSERT_TRUE(thumbnails.thumbnail(clip).has_value());
    EXPECT_TRUE(thumbnails.thumbnail(clip)->isNull());
    EXPECT_TRUE(framesLeft().isEmpty());
}

// Each fake run notes how many runs it sees going on, then writes a frame.
TEST_F(EditorThumbnailsTest, AtMostThreeRunsAtOnce)
{
    const QString runs = dir.file("runs");
    QDir().mkpath(runs);
    QImage fixture(64, 48, QImage::Format_RGB32);
    fixture.fill(Qt::green);
    const QString frame = dir.file("frame.jpg");
    ASSERT_TRUE(fixture.save(frame));
    const QString ffmpeg = test::writeScript(dir.path(), "ffmpeg",
                                             QString("touch '%1/run.'$$\n"
                                                     "ls '%1' | grep -c '^run\\.' >> '%2'\n"
                                                     "sleep 0.2\n"
                                                     "cp '%3' \"${15}\"\n"
                                                     "rm '%1/run.'$$\n")
                                                 .arg(runs, log(), frame));

    EditorThumbnails thumbnails(services(ffmpeg));
    watch(thumbnails);
    QStringList clips;
    for (int i = 0; i < 7; ++i)
        clips << clipAt(dir.file(QString("videos/clip %1.avi").arg(i)));
    for (const QString& clip : clips) {
        thumbnails.request(clip);
        thumbnails.request(clip); // a row shown again while its frame is made
    }
    EXPECT_EQ(thumbnails.runningCount(), 3);
    ASSERT_TRUE(test::waitFor([&] { return ready.size() == clips.size(); }));

    const QStringList seen = logLines();
    EXPECT_EQ(seen.size(), clips.size());
    for (const QString& running : seen)
        EXPECT_LE(running.toInt(), 3);
    ready.sort();
    EXPECT_EQ(ready, clips);
    for (const QString& clip : clips)
        EXPECT_EQ(thumbnails.thumbnail(clip)->size(), QSize(64, 48));
    EXPECT_EQ(lookups, 1);
    EXPECT_TRUE(framesLeft().isEmpty());
}

TEST_F(EditorThumbnailsTest, DroppedRowsLoseTheirWaitingAndRunningRequests)
{
    const QString ffmpeg = test::writeScript(dir.path(), "ffmpeg",
                                             QString("readlink -f \"${10}\" >> '%1'\n" // the file the descriptor is
                                                     ": > \"${15}\"\n"
                                                     "exec sleep 600\n")
                                                 .arg(log()));
    EditorThumbnails thumbnails(services(ffmpeg));
    watch(thumbnails);
    QStringList clips;
    for (const char* name : {"1", "2", "3", "4", "5"})
        clips << clipAt(dir.file(QString("v/%1.mkv").arg(name)));
    for (const QString& clip : clips)
        thumbnails.request(clip);
    ASSERT_TRUE(test::waitFor([&] { return logLines().size() == 3 && framesLeft().size() == 3; }));
    EXPECT_EQ(thumbnails.runningCount(), 3);

    thumbnails.drop(clips.at(3));
    for (const QString& clip : clips.mid(0, 3))
        thumbnails.drop(clip);
    // The killed runs free their places for the one request left.
    ASSERT_TRUE(test::waitFor([&] { return logLines().size() == 4; }));
    EXPECT_EQ(logLines().last(), clips.at(4));
    thumbnails.drop(clips.at(4));
    ASSERT_TRUE(test::waitFor([&] { return thumbnails.runningCount() == 0; }));

    QStringList started = logLines(); // the first three in any order
    started.sort();
    EXPECT_EQ(started, (QStringList{clips.at(0), clips.at(1), clips.at(2), clips.at(4)}));
    EXPECT_TRUE(ready.isEmpty());
    for (const QString& clip : clips)
        EXPECT_EQ(thumbnails.thumbnail(clip), std::nullopt);
    EXPECT_TRUE(framesLeft().isEmpty());
}

TEST_F(EditorThumbnailsTest, HangingRunIsKilledWithoutASecondAttempt)
{
    const QString ffmpeg = test::writeScript(dir.path(), "ffmpeg",
                                             QString("printf '%s\\n' \"$6\" >> '%1'\n"
                                                     ": > \"${15}\"\n"
                                                     "exec sleep 600\n")
                                                 .arg(log()));
    EditorThumbnails::Services s = services(ffmpeg);
    s.runLimitMs = 500;
    EditorThumbnails thumbnails(s);
    watch(thumbnails);
    const QString stuck = clipAt(dir.file("v/stuck.mkv"));
    thumbnails.request(stuck);
    ASSERT_TRUE(test::waitFor([&] { return !ready.isEmpty(); }));
    EXPECT_TRUE(thumbnails.thumbnail(stuck)->isNull());
    EXPECT_EQ(thumbnails.runningCount(), 0);
    EXPECT_LE(logLines().size(), 1);
    EXPECT_TRUE(framesLeft().isEmpty());
}

TEST_F(EditorThumbnailsTest, GoingAwayKillsRunsAndDeletesTheirFiles)
{
    const QString ffmpeg = test::writeScript(dir.path(), "ffmpeg", ": > \"${15}\"\nexec sleep 600\n");
    auto thumbnails = std::make_unique<EditorThumbnails>(services(ffmpeg));
    thumbnails->request(clipAt(dir.file("v/a.mkv")));
    thumbnails->request(clipAt(dir.file("v/b.mkv")));
    ASSERT_TRUE(test::waitFor([&] { return framesLeft().size() == 2; }));
    thumbnails.reset();
    // Deleted off the main thread, as the frame folder may lie on a vault's disk.
    EXPECT_TRUE(test::waitFor([&] { return framesLeft().isEmpty(); }));
}

// A native frame may take its grabber's full time limit: closing the editor doesn't wait for it,
// and it holds none of Qt's global pool, whose end the application waits for at quit.
TEST_F(EditorThumbnailsTest, GoingAwayLeavesANativeFrameUnderWayBehind)
{
    struct Grab {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        bool ended = false;
    };
    auto grab = std::make_shared<Grab>();
    EditorThumbnails::Services s = services({});
    s.nativeFrame = [grab](const QString&) {
        std::unique_lock lock(grab->mutex);
        grab->entered = true;
        grab->changed.notify_all();
        // Bounded only so that a destructor that waits can't hang the suite.
        grab->changed.wait_for(lock, std::chrono::seconds(20), [&] { return grab->released; });
        grab->ended = true;
        return QImage();
    };
    auto thumbnails = std::make_unique<EditorThumbnails>(s);
    thumbnails->request("/v/a.mp4");
    {
        std::unique_lock lock(grab->mutex);
        ASSERT_TRUE(grab->changed.wait_for(lock, std::chrono::seconds(30), [&] { return grab->entered; }));
    }
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);

    thumbnails.reset();
    {
        std::lock_guard lock(grab->mutex);
        EXPECT_FALSE(grab->ended) << "the destructor waited for the grab";
        grab->released = true;
    }
    grab->changed.notify_all();
    ASSERT_TRUE(test::waitFor([&] {
        std::lock_guard lock(grab->mutex);
        return grab->ended;
    }));
    QCoreApplication::processEvents(); // its late answer finds nobody and does nothing
}

TEST_F(EditorThumbnailsTest, FfmpegLookupKeptUntilTheToolRowsChange)
{
    ToolSetupModel tools{ToolInstaller::LocateContext{}};
    EditorThumbnails::Services s = services({});
    s.tools = &tools;
    EditorThumbnails thumbnails(s);
    watch(thumbnails);
    thumbnails.request("/v/a.mkv");
    thumbnails.request("/v/b.mkv");
    ASSERT_TRUE(test::waitFor([&] { return ready.size() == 2; }));
    thumbnails.request("/v/a.mkv"); // known to have no frame: nothing runs
    EXPECT_EQ(lookups, 1);

    emit tools.rowsChanged();
    EXPECT_EQ(thumbnails.thumbnail("/v/a.mkv"), std::nullopt);
    thumbnails.request("/v/a.mkv");
    ASSERT_TRUE(test::waitFor([&] { return ready.size() == 3; }));
    EXPECT_EQ(lookups, 2);
}

// A minute and a half: red, green from 25 s to 35 s, then blue.
TEST_F(EditorThumbnailsTest, NativeFrameAtAThirdUprightAndFromAConvertedCopy)
{
    const QString plain = dir.file("plain.mp4");
    const QString turned = dir.file("turned.mp4");
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "color=c=red:size=160x90:rate=5:duration=25", "-f", "lavfi",
                                 "-i", "color=c=green:size=160x90:rate=5:duration=10", "-f", "lavfi", "-i",
                                 "color=c=blue:size=160x90:rate=5:duration=55", "-filter_complex",
                                 "[0][1][2]concat=n=3:v=1:a=0", "-c:v", "mpeg4", plain}));
    ASSERT_TRUE(test::makeMedia({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", turned}));

    EditorThumbnails::Services s = services({});
    s.convertedCopy = [plain](const QString& path) {
        return path == "/v/converted.mkv" ? std::optional(plain) : std::nullopt;
    };
    EditorThumbnails thumbnails(s);
    watch(thumbnails);
    thumbnails.request(turned);
    thumbnails.request("/v/converted.mkv");
    thumbnails.request(dir.file("song.mp3"));
    ASSERT_TRUE(test::waitFor([&] { return ready.size() == 2; }));
    EXPECT_EQ(thumbnails.thumbnail(dir.file("song.mp3")), std::nullopt);
    EXPECT_EQ(lookups, 0);

    const struct {
        QString path;
        QSize size;
    } cases[] = {{turned, {90, 160}}, {"/v/converted.mkv", {160, 90}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_TRUE(thumbnails.thumbnail(c.path).has_value());
        const QImage image = *thumbnails.thumbnail(c.path);
        EXPECT_EQ(image.size(), c.size);
        const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
        EXPECT_GT(qGreen(centre), 100);
        EXPECT_LT(qRed(centre), 60);
        EXPECT_LT(qBlue(centre), 60);
    }
}

} // namespace

// The clip lies on a disk that stops answering (a gocryptfs mount under kill -STOP): asking for
// its frame, or closing the editor while ffmpeg holds the clip, never holds the window's thread;
// a request made while the disk is stopped is answered once it answers again.
TEST_F(EditorThumbnailsTest, AClipOnADiskThatStopsAnsweringNeverHoldsTheWindow)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    struct Row {
        const char* name;
        bool stopWhileFfmpegRuns; // else stopped before the request
    };
    for (const Row row : {Row{"stopped before the request", false}, Row{"stopped while ffmpeg runs", true}}) {
        SCOPED_TRACE(row.name);
        test::TempDir temp;
        test::GocryptfsMount mount(temp, temp.file("cipher"), temp.file("mnt"));
        ASSERT_TRUE(mount.mounted());
        const QString clip = clipAt(mount.point() + "/v/clip.mkv");
        ASSERT_TRUE(QFileInfo(clip).size() > 0);
        const QString started = temp.file("started");
        // The stand-in holds the checked clip open (its descriptor crosses the exec) until killed.
        const QString ffmpeg = row.stopWhileFfmpegRuns
            ? test::writeScript(temp.path(), "ffmpeg", QString(": > '%1'\nexec sleep 600\n").arg(started))
            : systemFfmpeg();
        EditorThumbnails::Services s = services(ffmpeg);
        // The converted copy is looked for beside the clip, on the mount, as on a removable disk.
        ConvertedCopyStore::setVolumeRootLookupForTesting([root = mount.point()](const QString&) { return std::optional(root); });
        const auto lookupBack = qScopeGuard([] { ConvertedCopyStore::setVolumeRootLookupForTesting({}); });
        s.convertedCopy = [](const QString& path) { return ConvertedCopyStore::existingCopy(path, QStringLiteral("mp4")); };
        auto thumbnails = std::make_unique<EditorThumbnails>(s);
        watch(*thumbnails);

        {
            // Should the main thread wait on the disk anyway, the watchdog lets the disk answer
            // again after 40 s, so the test ends and the heartbeat shows the wait.
            std::optional<test::StoppedDiskWatchdog> stopped;
            std::optional<test::MainThreadHeartbeat> heartbeat;
            if (row.stopWhileFfmpegRuns) {
                thumbnails->request(clip);
                ASSERT_TRUE(test::waitFor([&] { return QFile::exists(started); }));
                stopped.emplace(mount, std::chrono::seconds(40));
                ASSERT_TRUE(stopped->stopped());
                heartbeat.emplace();
                thumbnails.reset();
            } else {
                stopped.emplace(mount, std::chrono::seconds(40));
                ASSERT_TRUE(stopped->stopped());
                heartbeat.emplace();
                thumbnails->request(clip);
            }
            QCoreApplication::processEvents();
            // A held main thread shows a gap of the watchdog's 40 s (or QProcess's 30 s wait);
            // a free one stays far below this.
            EXPECT_LT(heartbeat->longestGapMs(), 10000);
        } // the disk answers again
        if (!row.stopWhileFfmpegRuns) {
            ASSERT_TRUE(test::waitFor([&] { return ready.contains(clip); }));
            EXPECT_FALSE(thumbnails->thumbnail(clip)->isNull());
        }
        ready.clear();
    }
}

// Clips on a disk that stops answering take every place; their input checks make no progress,
// end after the stall limit with no frame and give their places back, so a clip on a disk that
// answers gets its frame while the stopped one still doesn't answer.
TEST_F(EditorThumbnailsTest, InputChecksHeldByAStoppedDiskGiveTheirPlacesBack)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    if (systemFfmpeg().isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    test::TempDir temp;
    test::GocryptfsMount mount(temp, temp.file("cipher"), temp.file("mnt"));
    ASSERT_TRUE(mount.mounted());
    QStringList held;
    for (int i = 0; i < EditorThumbnails::kMaxRuns; ++i)
        held << clipAt(mount.point() + QStringLiteral("/held%1.mkv").arg(i));
    const QString local = clipAt(dir.file("local/clip.mkv"));
    stall_limit::set(std::chrono::milliseconds(1500));
    const auto limitBack = qScopeGuard([] { stall_limit::set(stall_limit::kDefault); });
    EditorThumbnails thumbnails(services(systemFfmpeg()));
    watch(thumbnails);

    // Should a check wait on the disk anyway, the watchdog lets it answer after 60 s: the wait
    // below gives up long before.
    test::StoppedDiskWatchdog stopped(mount, std::chrono::seconds(60));
    ASSERT_TRUE(stopped.stopped());
    ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(held.first()));
    test::MainThreadHeartbeat heartbeat;
    for (const QString& clip : held)
        thumbnails.request(clip);
    thumbnails.request(local);
    EXPECT_EQ(thumbnails.runningCount(), EditorThumbnails::kMaxRuns);

    const auto allReady = [&] {
        return ready.contains(local)
            && std::all_of(held.begin(), held.end(), [&](const QString& clip) { return ready.contains(clip); });
    };
    ASSERT_TRUE(test::waitFor(allReady, 30000)) << "a check held by the stopped disk kept its place";
    EXPECT_FALSE(thumbnails.thumbnail(local)->isNull());
    for (const QString& clip : held)
        EXPECT_TRUE(thumbnails.thumbnail(clip)->isNull()) << clip.toStdString();
    EXPECT_EQ(thumbnails.runningCount(), 0);
    EXPECT_LT(heartbeat.longestGapMs(), 10000);
}
