// The lookups of a decoded or prepared copy that answer later, off the main thread: they find
// what the blocking ones find, outside Secure Mode and in it (where its own folders come
// first), and a copy that isn't there is none; lookups held by a disk that stopped answering
// never delay those of another disk.
#include "library/SecureModeState.h"
#include "mediatools/ConvertedCopyStore.h"
#include "mediatools/FFmpegDecoder.h"
#include "mediatools/VideoPreparer.h"
#include "platform/PrivateWorkFolder.h"
#include "support/StoppedDiskWatchdog.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

class CopyLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConvertedCopyStore::setVolumeRootLookupForTesting([](const QString&) { return std::nullopt; });
    }
    void TearDown() override
    {
        ConvertedCopyStore::setVolumeRootLookupForTesting({});
        SecureModeState::shared().setActive(false);
        for (const QString& made : std::as_const(made))
            QFile::remove(made);
        QDir(PrivateWorkFolder::path()).removeRecursively();
    }

    // A file at `path` (its folder made), removed after the test.
    bool place(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
        made << path;
        return true;
    }

    static std::optional<QString> decodedLater(const QString& source)
    {
        std::optional<QString> found;
        bool answered = false;
        FFmpegDecoder::cachedCopy(source, [&](const std::optional<QString>& copy) {
            found = copy;
            answered = true;
        });
        EXPECT_TRUE(test::waitFor([&] { return answered; }));
        return found;
    }
    static std::optional<VideoPreparer::Prepared> preparedLater(const QString& source)
    {
        std::optional<VideoPreparer::Prepared> found;
        bool answered = false;
        VideoPreparer::cachedPrepared(source, [&](const std::optional<VideoPreparer::Prepared>& prepared) {
            found = prepared;
            answered = true;
        });
        EXPECT_TRUE(test::waitFor([&] { return answered; }));
        return found;
    }

    test::TempDir dir;
    QStringList made;
};

TEST_F(CopyLookupTest, TheLaterLookupsFindWhatTheBlockingOnesFind)
{
    const QString caf = dir.file("tone.caf");
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=duration=0.3", "-acodec", "pcm_s16le", "-f", "caf", caf}));
    QFile wholeCaf(caf);
    ASSERT_TRUE(wholeCaf.open(QIODevice::ReadOnly));
    const QByteArray cafBytes = wholeCaf.readAll();

    const QString song = dir.write("song.ogg", "ogg");
    const QString other = dir.write("other.ogg", "ogg");
    const QString film = dir.write("film.mkv", "mkv");
    const QString sharedCopy = FFmpegDecoder::cacheURL(song);
    ASSERT_TRUE(place(sharedCopy, cafBytes));
    const QString storeCopy = ConvertedCopyStore::outputURL(film, "mp4");
    ASSERT_TRUE(place(storeCopy, "mp4"));

    // Outside Secure Mode: the shared cache and the store.
    EXPECT_EQ(decodedLater(song), sharedCopy);
    EXPECT_EQ(decodedLater(other), std::nullopt);
    EXPECT_EQ(preparedLater(film), (VideoPreparer::Prepared{storeCopy, std::nullopt}));
    EXPECT_EQ(preparedLater(other), std::nullopt);

    // In Secure Mode its private folder's copies come first; the shared ones still count.
    SecureModeState::shared().setActive(true);
    const QString privateFolder = PrivateWorkFolder::path();
    ASSERT_FALSE(privateFolder.isEmpty());
    const QString secureDecode = privateFolder + "/DecodeCache/" + QFileInfo(FFmpegDecoder::cacheURL(song)).fileName();
    ASSERT_TRUE(place(secureDecode, cafBytes));
    const QString securePrepared = privateFolder + "/Converted/" + QFileInfo(storeCopy).fileName();
    const QString secureSubtitles = privateFolder + "/Converted/" + QFileInfo(storeCopy).completeBaseName() + ".srt";
    ASSERT_TRUE(place(securePrepared, "mp4"));
    ASSERT_TRUE(place(secureSubtitles, ""));
    EXPECT_EQ(decodedLater(song), secureDecode);
    EXPECT_EQ(FFmpegDecoder::cachedCopy(song), secureDecode);
    EXPECT_EQ(preparedLater(film), (VideoPreparer::Prepared{securePrepared, secureSubtitles}));
    EXPECT_EQ(VideoPreparer::cachedPrepared(film), (VideoPreparer::Prepared{securePrepared, secureSubtitles}));
    ASSERT_TRUE(QFile::remove(secureDecode));
    EXPECT_EQ(decodedLater(song), sharedCopy);
}

// Two lookups of each kind for files on a disk that stopped answering fill their pools' places;
// lookups for files on another disk still answer while it is stopped, and the held ones answer
// once it answers again.
TEST_F(CopyLookupTest, LookupsOnAStoppedDiskNeverDelayThoseOfAnotherDisk)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    test::TempDir temp;
    test::GocryptfsMount mount(temp, temp.file("cipher"), temp.file("mnt"));
    ASSERT_TRUE(mount.mounted());
    QStringList stalled;
    for (const char* name : {"a.ogg", "b.ogg", "c.mkv", "d.mkv"}) {
        stalled << mount.point() + "/" + name;
        ASSERT_TRUE(place(stalled.last(), "media"));
    }
    const QString song = dir.write("song.ogg", "ogg");
    const QString sharedCopy = FFmpegDecoder::cacheURL(song);
    QDir().mkpath(QFileInfo(sharedCopy).absolutePath());
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=duration=0.3", "-acodec", "pcm_s16le", "-f", "caf", sharedCopy}));
    made << sharedCopy;
    const QString film = dir.write("film.mkv", "mkv");
    const QString storeCopy = ConvertedCopyStore::outputURL(film, "mp4");
    ASSERT_TRUE(place(storeCopy, "mp4"));

    int heldAnswers = 0;
    std::optional<std::optional<QString>> decoded;
    std::optional<std::optional<VideoPreparer::Prepared>> prepared;
    {
        // Should a lookup wait on the disk anyway, the watchdog lets it answer after 60 s: the
        // wait below gives up long before.
        test::StoppedDiskWatchdog stopped(mount, std::chrono::seconds(60));
        ASSERT_TRUE(stopped.stopped());
        ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(stalled.first()));
        test::MainThreadHeartbeat heartbeat;
        FFmpegDecoder::cachedCopy(stalled.at(0), [&](const std::optional<QString>&) { ++heldAnswers; });
        FFmpegDecoder::cachedCopy(stalled.at(1), [&](const std::optional<QString>&) { ++heldAnswers; });
        VideoPreparer::cachedPrepared(stalled.at(2), [&](const std::optional<VideoPreparer::Prepared>&) { ++heldAnswers; });
        VideoPreparer::cachedPrepared(stalled.at(3), [&](const std::optional<VideoPreparer::Prepared>&) { ++heldAnswers; });
        FFmpegDecoder::cachedCopy(song, [&](const std::optional<QString>& copy) { decoded = copy; });
        VideoPreparer::cachedPrepared(film, [&](const std::optional<VideoPreparer::Prepared>& copy) { prepared = copy; });

        ASSERT_TRUE(test::waitFor([&] { return decoded && prepared; }, 30000))
            << "a lookup waited behind those held by the stopped disk";
        EXPECT_EQ(*decoded, sharedCopy);
        EXPECT_EQ(*prepared, (VideoPreparer::Prepared{storeCopy, std::nullopt}));
        EXPECT_EQ(heldAnswers, 0);
        EXPECT_LT(heartbeat.longestGapMs(), 10000);
    } // the disk answers again
    EXPECT_TRUE(test::waitFor([&] { return heldAnswers == 4; }));
}

} // namespace
