// "/hls" with the real tools writing the stream onto a disk that fills. ffmpeg 5.1's HLS muxer
// may exit with status 0 and say nothing while its playlist is empty or cut; the phone must get
// the 500 "This file couldn't be converted." instead of an empty stream for as long as it asks.
#include "MediaServerFixture.h"

#include "support/SmallDisk.h"
#include "support/TestTools.h"

#include <QDir>
#include <QDirIterator>
#include <QStandardPaths>
#include <QUrl>

namespace varnel::test {
namespace {

class FullDiskStream : public MediaServerFixture {
protected:
    void SetUp() override
    {
        if (!disk.mounted())
            GTEST_SKIP() << disk.skipReason().toStdString();
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
        if (ffmpeg.isEmpty() || ffprobe.isEmpty())
            GTEST_SKIP() << "no ffmpeg";
        ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "flac", media + "/song.flac"}));
        options.streamFolder = disk.file("streams");
        options.sources.locateFfmpeg = [ffmpeg] { return std::optional(ffmpeg); };
        options.sources.locateFfprobe = [ffprobe] { return std::optional(ffprobe); };
        start();
        cookie = pair();
    }

    // Starts the song's stream; the playlist's location.
    QString startStream()
    {
        return get(port(), "/hls?path=" + QString::fromLatin1(QUrl::toPercentEncoding(media + "/song.flac")), cookie)
            .header("Location");
    }

    qint64 bytesUnder(const QString& folder)
    {
        qint64 total = 0;
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            total += QFileInfo(files.next()).size();
        return total;
    }

    SmallDisk disk;
    QString cookie;
};

TEST_F(FullDiskStream, ACutStreamIsAFailureNeverAnEmptyPlaylist)
{
    // With room the stream is served whole: its size is what each level is cut from.
    const QString whole = startStream();
    ASSERT_FALSE(whole.isEmpty());
    ASSERT_TRUE(waitFor([&] { return get(port(), whole, cookie).body.contains("#EXT-X-ENDLIST"); }, 60000));
    const QString folder = disk.file("streams/" + whole.section(u'/', 2, 2));
    const qint64 streamBytes = bytesUnder(folder);
    ASSERT_TRUE(QDir(folder).removeRecursively());

    for (const SmallDisk::Level& level : SmallDisk::levelsFor(streamBytes)) {
        SCOPED_TRACE(level.name);
        ASSERT_TRUE(disk.leaveFree(level.freeBytes));
        const QString location = startStream();
        ASSERT_FALSE(location.isEmpty());
        ASSERT_TRUE(waitFor([&] { return get(port(), location, cookie).status == 500; }, 60000))
            << "the cut playlist is still served: " << get(port(), location, cookie).body.toStdString();
        EXPECT_EQ(get(port(), location, cookie).body, MediaServer::kConversionFailed);
        disk.release();
    }
}

} // namespace
} // namespace varnel::test
