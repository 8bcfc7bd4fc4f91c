// The editor's preview of a video on a disk that stops answering (a gocryptfs mount under
// kill -STOP): looking for its prepared copy never holds the window, and the copy is shown once
// the disk answers.
#include "editor/EditorPreview.h"

#include "mediatools/ConvertedCopyStore.h"
#include "platform/media/TestPlayer.h"
#include "support/StoppedDiskWatchdog.h"
#include "support/StoppedMount.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using Phase = EditorPreview::Phase;

namespace {

TEST(EditorPreviewStalledDiskTest, PreviewingAVideoOnAStoppedDiskNeverHoldsTheWindow)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    // The store is the application's folder: no volume has one of its own here.
    ConvertedCopyStore::setVolumeRootLookupForTesting([](const QString&) { return std::nullopt; });
    test::TempDir disk;
    test::GocryptfsMount mount(disk, disk.file("cipher"), disk.file("mnt"));
    ASSERT_TRUE(mount.mounted());
    const QString film = mount.point() + "/Film.mkv";
    QFile file(film);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString storedCopy = ConvertedCopyStore::outputURL(film, QStringLiteral("mp4"));
    QFile copy(storedCopy);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.close();
    const auto cleanUp = qScopeGuard([&] {
        QFile::remove(storedCopy);
        ConvertedCopyStore::setVolumeRootLookupForTesting({});
    });

    EditorPreview::Services services = EditorPreview::Services::system();
    services.makePlayer = [] { return std::make_unique<media::TestPlayer>(); };
    int preparations = 0;
    services.prepare = [&preparations](const VideoPreparer::Request&, VideoPreparer::Completion) { ++preparations; };
    EditorPreview preview(std::move(services));
    {
        test::StoppedDiskWatchdog stopped(mount);
        ASSERT_TRUE(stopped.stopped());
        ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(film));
        test::MainThreadHeartbeat heartbeat;
        preview.load(film, 4);
        QTest::qWait(1000);
        EXPECT_EQ(preview.phase(), Phase::preparing(-1));
        EXPECT_LT(heartbeat.longestGapMs(), 10000);
    }
    ASSERT_TRUE(test::waitFor([&] { return preview.phase() == Phase::ready(); }, 60'000));
    EXPECT_EQ(preview.media(), storedCopy) << "the stored copy is shown";
    EXPECT_EQ(preparations, 0) << "nothing is prepared again";
}

} // namespace
