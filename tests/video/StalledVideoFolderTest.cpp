// A video opened from a disk that stops answering (a gocryptfs mount under kill -STOP, as a
// network share or a USB disk behaves): the window goes on, the video loads at once, and its
// folder's videos and subtitles follow once the disk answers again.
#include "SessionFixture.h"

#include "support/StoppedMount.h"
#include "support/TestTools.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace varnel {
namespace {

// Opened from a page or playlist (the caller's list, whose files are checked) or on its own
// (the folder is listed).
class StalledVideoFolder : public test::SessionFixture, public testing::WithParamInterface<bool> {};

TEST_P(StalledVideoFolder, OpeningNeverHoldsTheWindowAndTheFolderFollowsOnceItAnswers)
{
    const bool callersList = GetParam();
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    test::GocryptfsMount mount(dir, dir.file(QStringLiteral("cipher")), dir.file(QStringLiteral("mnt")));
    ASSERT_TRUE(mount.mounted());
    const QString folder = mount.point();
    for (const char* name : {"Episode 2.mp4", "Episode 10.mp4"}) {
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10:duration=1", "-c:v", "libx264",
                                     "-pix_fmt", "yuv420p", folder + u'/' + QString::fromUtf8(name)}));
    }
    const QString srt = folder + QStringLiteral("/Episode 2.srt");
    {
        QFile file(srt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1\n00:00:00,000 --> 00:00:01,000\nHello\n");
    }
    Track episode;
    episode.id = folder + QStringLiteral("/Episode 2.mp4");
    episode.title = QStringLiteral("Episode 2");
    Track sibling;
    sibling.id = folder + QStringLiteral("/Episode 10.mp4");
    sibling.title = QStringLiteral("Episode 10");

    // Should the main thread wait on the disk anyway, the disk answers again after a while, so
    // the test ends and the heartbeat shows the wait.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, std::chrono::seconds(40), [&] { return done; }))
            mount.resume();
    });
    const auto stopWatchdog = qScopeGuard([&] {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        finished.notify_all();
        watchdog.join();
        mount.resume();
    });

    ASSERT_TRUE(mount.stop());
    test::MainThreadHeartbeat heartbeat;
    session->open(episode, callersList ? QList<Track>{sibling, episode} : QList<Track>{}, std::nullopt);
    // The video loads at once, alone in its queue and without subtitles.
    EXPECT_EQ(session->currentTrack(), episode);
    ASSERT_NE(player(), nullptr);
    EXPECT_EQ(player()->source(), episode.id);
    EXPECT_EQ(session->queue().count(), 1);
    EXPECT_TRUE(session->subtitleFiles().isEmpty());

    // The window keeps answering while the disk says nothing.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    ASSERT_TRUE(test::waitFor([&] { return ticks >= 25; }));
    EXPECT_TRUE(session->isListingFolder());
    EXPECT_EQ(session->queue().count(), 1);
    // A held main thread shows a gap of the watchdog's 40 s; a free one stays far below this.
    EXPECT_LT(heartbeat.longestGapMs(), 10000);

    // Once the disk answers: the queue and the subtitles as on a healthy disk.
    ASSERT_TRUE(mount.resume());
    waitForListing();
    QStringList queued;
    for (const Track& item : session->queue().items)
        queued.append(QFileInfo(item.id).fileName());
    EXPECT_EQ(queued, (QStringList{"Episode 2.mp4", "Episode 10.mp4"}));
    EXPECT_EQ(session->queue().currentIndex, 0);
    EXPECT_EQ(session->queuePositionText(), QStringLiteral("1 of 2"));
    EXPECT_EQ(session->subtitleFiles(), QStringList{srt});
    EXPECT_EQ(session->selectedSubtitle(), srt);
    EXPECT_TRUE(test::waitFor([&] { return session->cues().size() == 1; }));
    EXPECT_EQ(session->currentTrack(), episode);
    EXPECT_LT(heartbeat.longestGapMs(), 10000);
}

INSTANTIATE_TEST_SUITE_P(Opened, StalledVideoFolder, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "FromAList" : "Alone"; });

} // namespace
} // namespace varnel
