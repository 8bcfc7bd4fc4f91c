// Videos on a disk that stops answering (a gocryptfs mount under kill -STOP): opening one in
// the video session and queueing one for preparing never hold the window while the prepared
// copy is looked for, and the answers are right once the disk answers.
#include "SessionFixture.h"
#include "mediatools/ConvertedCopyStore.h"
#include "video/PrepareQueue.h"
#include "support/StoppedDiskWatchdog.h"
#include "support/StoppedMount.h"
#include "support/TestTools.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// A video that needs preparing on the mount, with its prepared copy in the store (the
// application's folder: no volume has a store of its own here).
class StalledDiskLookupTest : public test::SessionFixture {
protected:
    void SetUp() override
    {
        if (!test::fuseWorks())
            GTEST_SKIP() << "no FUSE or gocryptfs";
        ConvertedCopyStore::setVolumeRootLookupForTesting([](const QString&) { return std::nullopt; });
        mount = std::make_unique<test::GocryptfsMount>(disk, disk.file("cipher"), disk.file("mnt"));
        ASSERT_TRUE(mount->mounted());
        film.id = mount->point() + "/Film.mkv";
        film.title = "Film";
        QFile file(film.id);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        storedCopy = ConvertedCopyStore::outputURL(film.id, QStringLiteral("mp4"));
        QFile copy(storedCopy);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write("x");
        copy.close();
        realLookups = true;
        makeSession();
    }
    void TearDown() override
    {
        if (!storedCopy.isEmpty())
            QFile::remove(storedCopy);
        ConvertedCopyStore::setVolumeRootLookupForTesting({});
    }

    test::TempDir disk;
    std::unique_ptr<test::GocryptfsMount> mount;
    Track film;
    QString storedCopy;
};

TEST_F(StalledDiskLookupTest, OpeningAVideoOnAStoppedDiskNeverHoldsTheWindow)
{
    {
        test::StoppedDiskWatchdog stopped(*mount);
        ASSERT_TRUE(stopped.stopped());
        ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(film.id));
        test::MainThreadHeartbeat heartbeat;
        session->load(film, std::nullopt);
        QTest::qWait(1000);
        EXPECT_EQ(session->player(), nullptr) << "the copy can't be found while the disk doesn't answer";
        EXPECT_TRUE(prepares.empty());
        EXPECT_LT(heartbeat.longestGapMs(), 10000);
    }
    ASSERT_TRUE(test::waitFor([&] { return session->player() != nullptr; }, 60'000));
    EXPECT_EQ(player()->source(), storedCopy) << "the stored copy plays";
    EXPECT_TRUE(prepares.empty()) << "nothing is prepared again";
}

TEST_F(StalledDiskLookupTest, QueueingAVideoOnAStoppedDiskNeverHoldsTheWindow)
{
    PrepareQueue::Services services;
    services.existingCopy = [](const QString& path) {
        return ConvertedCopyStore::existingCopy(path, QStringLiteral("mp4"));
    };
    int prepared = 0;
    services.prepare = [&prepared](const VideoPreparer::Request&, VideoPreparer::Completion) { ++prepared; };
    PrepareQueue queue(std::move(services));
    const QString missing = mount->point() + "/Gone.mkv";
    QFile notes(mount->point() + "/notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    {
        test::StoppedDiskWatchdog stopped(*mount);
        ASSERT_TRUE(stopped.stopped());
        ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(film.id));
        test::MainThreadHeartbeat heartbeat;
        queue.enqueue({film.id, mount->point() + "/notes.txt"}, false);
        queue.enqueue({missing, mount->point()}, false);
        QTest::qWait(1000);
        EXPECT_TRUE(queue.hasPendingListings());
        EXPECT_TRUE(queue.jobs().isEmpty());
        EXPECT_LT(heartbeat.longestGapMs(), 10000);
    }
    ASSERT_TRUE(test::waitFor([&] { return !queue.hasPendingListings(); }, 60'000));
    // The file given, then the missing one (it fails when its turn comes); the folder's film is
    // the same file as the first job, which is done with.
    ASSERT_EQ(queue.jobs().size(), 2);
    EXPECT_EQ(queue.jobs()[0].url, film.id);
    EXPECT_EQ(queue.jobs()[0].state, PrepareQueue::JobState::skipped(QStringLiteral("Already prepared")));
    EXPECT_EQ(queue.jobs()[1].url, missing);
    EXPECT_TRUE(queue.listingProblems().missing.isEmpty()) << "notes.txt is there; it is simply not a video";
    EXPECT_EQ(prepared, 1);
}

} // namespace
} // namespace varnel
