#include "mediatools/PartFiles.h"

#include "mediatools/ConvertedCopyStore.h"
#include "mediatools/FFmpegDecoder.h"
#include "mediatools/StalePartSweep.h"
#include "platform/AppPaths.h"
#include "support/StoppedMount.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <utime.h>

using namespace varnel;

namespace {

void ageBy(const QString& path, std::chrono::minutes age)
{
    const time_t when = std::time(nullptr) - std::chrono::seconds(age).count();
    struct utimbuf times {when, when};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

} // namespace

// What a crash or a kill -9 leaves: part files of the decode cache and of the converted-copy
// folders that nothing finished. The start sweeps those that are stale and leaves the rest.
TEST(StalePartSweepTest, DeletesOnlyStalePartFilesNoLiveWorkOwns)
{
    test::TempDir dir;
    test::ScopedEnv data{"XDG_DATA_HOME", dir.file(QStringLiteral("data"))};
    test::ScopedEnv volume{ConvertedCopyStore::kTestVolumeRootVariable, dir.file(QStringLiteral("disk"))};
    test::ScopedEnv temp{"TMPDIR", dir.file(QStringLiteral("tmp"))};
    QDir().mkpath(dir.file(QStringLiteral("tmp")));
    const QString watched = dir.file(QStringLiteral("disk/films"));
    QDir().mkpath(watched);
    const QString cache = FFmpegDecoder::cacheDirectory();
    const QString converted = dir.file(QStringLiteral("disk/") + QString::fromLatin1(ConvertedCopyStore::kVolumeFolderName));
    const QString key = QStringLiteral("0123456789abcdef01234567");
    const QString privateTemp = AppPaths::privateTemp();
    ASSERT_FALSE(privateTemp.isEmpty());
    const QString frame = QStringLiteral("varnel-thumb-0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9.jpg");

    struct Entry {
        QString folder;
        QString name;
        bool stale;
        bool swept;
    };
    const std::vector<Entry> entries{
        {cache, key + ".caf.part", true, true},
        {cache, key + ".caf", true, false},          // a finished copy
        {cache, "b" + key.mid(1) + ".caf.part", false, false}, // written a moment ago
        {cache, "notes.caf.part", true, false},      // not a name of ours
        {converted, key + ".mp4.part.mp4", true, true},
        {converted, key + ".part.srt", true, true},
        {converted, key + ".mp4", true, false},
        {converted, key + ".srt", true, false},
        {privateTemp, key + ".caf.part", true, true},
        // The editor's frames: one a kill left, one another process is making now.
        {privateTemp, frame, true, true},
        {privateTemp, "varnel-thumb-1" + frame.mid(14), false, false},
        {privateTemp, "varnel-thumb-notes.jpg", true, false},
    };
    for (const Entry& entry : entries) {
        const QString path = dir.write(QDir(dir.path()).relativeFilePath(entry.folder + QLatin1Char('/') + entry.name), "x");
        ageBy(path, entry.stale ? PartFiles::kStaleAge + std::chrono::minutes(1) : std::chrono::minutes(0));
    }
    // A part file this process is writing, however old it looks.
    std::optional<QString> error;
    const PartFile live{converted + QLatin1Char('/') + "c" + key.mid(1) + ".mp4.part.mp4",
                        converted + QLatin1Char('/') + "c" + key.mid(1) + ".mp4.part.mp4"};
    PartFiles::create(live, QCoreApplication::instance(), [&](const QString& e) { error = e; });
    ASSERT_TRUE(test::waitFor([&] { return error.has_value(); }));
    ASSERT_TRUE(error->isEmpty()) << error->toStdString();
    ageBy(live.path, std::chrono::hours(1));

    sweepStalePartFiles({watched});

    for (const Entry& entry : entries)
        EXPECT_EQ(QFileInfo::exists(entry.folder + QLatin1Char('/') + entry.name), !entry.swept) << entry.name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(live.path));
    EXPECT_EQ(QFileInfo(live.path).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFileDevice::Permissions());
    // Deleted off the main thread.
    PartFiles::discard(live);
    EXPECT_FALSE(PartFiles::isLive(live.path));
    EXPECT_TRUE(test::waitFor([&] { return !QFileInfo::exists(live.path); }));
}

// At start the sweep runs off the main thread, each watched folder on its own worker: a watched
// folder whose disk has stopped answering holds neither the start nor the sweep of the
// program's own folders, and is swept once the disk answers again.
TEST(StalePartSweepTest, AWatchedFolderOnAStoppedDiskHoldsNeitherTheStartNorTheOtherFolders)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    test::TempDir dir;
    test::ScopedEnv data{"XDG_DATA_HOME", dir.file(QStringLiteral("data"))};
    test::ScopedEnv temp{"TMPDIR", dir.file(QStringLiteral("tmp"))};
    QDir().mkpath(dir.file(QStringLiteral("tmp")));
    test::GocryptfsMount mount(dir, dir.file(QStringLiteral("cipher")), dir.file(QStringLiteral("mnt")));
    ASSERT_TRUE(mount.mounted());
    test::ScopedEnv volume{ConvertedCopyStore::kTestVolumeRootVariable, mount.point()};
    const QString watched = mount.point() + QStringLiteral("/films");
    ASSERT_TRUE(QDir().mkpath(watched));
    const QString key = QStringLiteral("0123456789abcdef01234567");
    const QString onDisk = mount.point() + QLatin1Char('/') + QString::fromLatin1(ConvertedCopyStore::kVolumeFolderName)
        + QLatin1Char('/') + key + QStringLiteral(".mp4.part.mp4");
    const QString inCache = FFmpegDecoder::cacheDirectory() + QLatin1Char('/') + key + QStringLiteral(".caf.part");
    for (const QString& path : {onDisk, inCache}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
        ageBy(path, PartFiles::kStaleAge + std::chrono::minutes(1));
    }

    // Should the main thread wait on the disk anyway, the disk answers again after a while, so
    // the test ends and the heartbeat shows the wait.
    std::mutex mutex;
    std::condition_variable over;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!over.wait_for(lock, std::chrono::seconds(40), [&] { return done; }))
            mount.resume();
    });
    const auto stopWatchdog = qScopeGuard([&] {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        over.notify_all();
        watchdog.join();
        mount.resume();
    });
    ASSERT_TRUE(mount.stop());
    test::MainThreadHeartbeat heartbeat;
    sweepStalePartFilesInBackground({watched});
    EXPECT_TRUE(test::waitFor([&] { return !QFileInfo::exists(inCache); }));
    EXPECT_LT(heartbeat.longestGapMs(), 10000);

    ASSERT_TRUE(mount.resume());
    EXPECT_TRUE(test::waitFor([&] { return !QFileInfo::exists(onDisk); }));
}
