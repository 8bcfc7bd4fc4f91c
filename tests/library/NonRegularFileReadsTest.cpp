// The TagLib readers handed special files under media names: a FIFO would hold a reader in
// its open for ever and a device would feed it without end, so neither is read at all.
#include "library/TrackArtwork.h"
#include "library/TrackMetadata.h"

#include "support/SwappedName.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace varnel {
namespace {

// Far beyond a refusal, which takes no time; a reader that waits or spins never ends.
constexpr int kHangLimitMs = 20000;

TEST(NonRegularFileReads, OnlyARegularFileIsRead)
{
    test::TempDir dir;
    for (const QString& extension : {QStringLiteral("flac"), QStringLiteral("mp3"), QStringLiteral("m4a")}) {
        const QStringList nonRegularFiles = test::makeNonRegularFiles(dir.path(), extension);
        ASSERT_EQ(nonRegularFiles.size(), 3);
        for (const QString& path : nonRegularFiles) {
            SCOPED_TRACE(path.toStdString());
            auto picture = std::make_shared<QByteArray>("unset");
            auto tags = std::make_shared<std::optional<TrackMetadata>>(TrackMetadata{});
            auto plain = std::make_shared<TrackMetadata>();
            plain->durationSeconds = -1;
            ASSERT_TRUE(test::endsWithin([path, picture, tags, plain] {
                *picture = TrackArtwork::readEmbedded(path);
                *tags = TrackMetadata::readIfSupported(path);
                *plain = TrackMetadata::read(path);
            }, kHangLimitMs));
            EXPECT_TRUE(picture->isEmpty());
            EXPECT_FALSE(tags->has_value());
            EXPECT_EQ(*plain, TrackMetadata{});
        }
    }
}

TEST(NonRegularFileReads, ALinkToARegularFileIsReadAsTheFile)
{
    test::TempDir dir;
    const QString song = dir.file(QStringLiteral("song.flac"));
    ASSERT_TRUE(test::makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("color=c=green:size=16x16:duration=1"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                 QStringLiteral("-i"), QStringLiteral("sine=duration=2"), QStringLiteral("-map"),
                                 QStringLiteral("1:a"), QStringLiteral("-map"), QStringLiteral("0:v"),
                                 QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-c:v"),
                                 QStringLiteral("png"), QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"),
                                 QStringLiteral("-metadata"), QStringLiteral("title=Linked"), song}));
    const QString link = dir.file(QStringLiteral("link.flac"));
    ASSERT_EQ(::symlink(QFile::encodeName(song).constData(), QFile::encodeName(link).constData()), 0);

    EXPECT_FALSE(TrackArtwork::readEmbedded(link).isEmpty());
    const TrackMetadata tags = TrackMetadata::read(link);
    EXPECT_EQ(tags.title, QStringLiteral("Linked"));
    EXPECT_NEAR(tags.durationSeconds, 2.0, 0.1);
}

// A racing program relinks the name between a real file and a FIFO while TagLib reads it:
// each read gets the file it checked, whole, or nothing; none waits on the FIFO.
TEST(NonRegularFileReads, ANameSwappedForAFifoReadsTheCheckedFileOrNothing)
{
    test::TempDir dir;
    const QString real = dir.file(QStringLiteral("real.mp3"));
    ASSERT_TRUE(test::makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=duration=1"), QStringLiteral("-metadata"),
                                 QStringLiteral("title=Swapped"), real}));
    test::SwappedName swapped(dir.file(QStringLiteral("song.mp3")), real);
    ASSERT_TRUE(swapped.isValid());
    for (int attempt = 0; attempt < 30; ++attempt) {
        const TrackMetadata tags = swapped.watched([&] { return TrackMetadata::read(swapped.name()); });
        ASSERT_FALSE(swapped.rescued()) << "a read waited on the FIFO";
        if (tags != TrackMetadata{}) {
            EXPECT_EQ(tags.title, QStringLiteral("Swapped"));
            EXPECT_NEAR(tags.durationSeconds, 1.0, 0.1);
        }
        const QByteArray picture = swapped.watched([&] { return TrackArtwork::readEmbedded(swapped.name()); });
        ASSERT_FALSE(swapped.rescued()) << "a read waited on the FIFO";
        EXPECT_TRUE(picture.isEmpty());
    }
}

} // namespace
} // namespace varnel
