// The lookups of a decoded or prepared copy that answer later, off the main thread: they find
// what the blocking ones find, outside Secure Mode and in it (where its own folders come
// first), and a copy that isn't there is none.
#include "library/SecureModeState.h"
#include "mediatools/ConvertedCopyStore.h"
#include "mediatools/FFmpegDecoder.h"
#include "mediatools/VideoPreparer.h"
#include "platform/PrivateWorkFolder.h"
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

} // namespace
