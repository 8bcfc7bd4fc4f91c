/*
 * Makes small media files with test::makeMedia in a temporary directory and checks the length and
 * picture size that MediaFacts reports for them. The synchronous discover is held against a table
 * of known values, and discoverLater is then held against discover. The last test gives discover
 * paths that aren't regular files and bounds the time it may take.
 */
#include "platform/media/MediaFacts.h"

#include "support/TempDir.h"
#include "support/TestTools.h"

#include <gtest/gtest.h>

namespace varnel::media {
namespace {

const QStringList kPicture{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=10:duration=4"};

TEST(MediaFacts, LengthAndShownPictureOfEachKindOfFile)
{
    test::TempDir dir;
    const QString plain = dir.file("plain.mp4");
    ASSERT_TRUE(test::makeMedia(kPicture + QStringList{"-c:v", "mpeg4", plain}));
    // Copying the stream leaves the stored pixels at 320x240 and changes only the rotation tag, so
    // an expected 240x320 shows that the tag was applied. These copies need plain.mp4 to be
    // written first.
    ASSERT_TRUE(test::makeMedia({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", dir.file("turned.mp4")}));
    ASSERT_TRUE(test::makeMedia({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=270", dir.file("turned270.mp4")}));
    ASSERT_TRUE(test::makeMedia({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=180", dir.file("upside.mp4")}));
    // Pixels twice as wide as high.
    ASSERT_TRUE(test::makeMedia(kPicture + QStringList{"-vf", "setsar=2/1", "-c:v", "mpeg4", dir.file("wide.mkv")}));
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=duration=3", dir.file("tone.mp3")}));
    dir.write("broken.mp4", QByteArray(4096, 'x'));

    const struct {
        const char* file;
        double duration;
        // An empty {} is Qt's invalid size, -1 by -1, not 0 by 0.
        QSizeF size;
    } cases[] = {
        {"plain.mp4", 4, {320, 240}},  {"turned.mp4", 4, {240, 320}}, {"turned270.mp4", 4, {240, 320}},
        {"upside.mp4", 4, {320, 240}}, {"wide.mkv", 4, {640, 240}},   {"tone.mp3", 3, {}},
        {"broken.mp4", 0, {}},         {"missing.mp4", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const MediaFacts facts = MediaFacts::discover(dir.file(c.file));
        // At 10 frames a second this allows an error of one frame (0.1 s) but not two.
        EXPECT_NEAR(facts.durationSeconds, c.duration, 0.15);
        EXPECT_EQ(facts.pictureSize, c.size);
    }
}

TEST(MediaFacts, DiscoversOnAWorker)
{
    test::TempDir dir;
    const QString path = dir.file("clip.mp4");
    ASSERT_TRUE(test::makeMedia(kPicture + QStringList{"-c:v", "mpeg4", path}));
    QFuture<MediaFacts> later = MediaFacts::discoverLater(path);
    later.waitForFinished();
    ASSERT_EQ(later.resultCount(), 1);
    EXPECT_EQ(later.result(), MediaFacts::discover(path));
    // A fixed size as well, since two equally failed discoveries would compare equal above.
    EXPECT_EQ(later.result().pictureSize, QSizeF(320, 240));
}

// The discoverer would wait on a FIFO and read a device without end: neither is looked at.
TEST(MediaFacts, NonRegularFilesGiveNothingAtOnce)
{
    test::TempDir dir;
    const QStringList nonRegularFiles = test::makeNonRegularFiles(dir.path(), "mkv");
    // Without this an empty list would skip the loop and pass.
    ASSERT_EQ(nonRegularFiles.size(), 3);
    for (const QString& path : nonRegularFiles) {
        SCOPED_TRACE(path.toStdString());
        // The -1 differs from the default, so the comparison below fails unless discover's result
        // was stored. The lambda shares ownership, so its target lives as long as it does.
        auto facts = std::make_shared<MediaFacts>(MediaFacts{-1, {}});
        // Far beyond a refusal, and below the discoverer's own time limit.
        ASSERT_TRUE(test::endsWithin([path, facts] { *facts = MediaFacts::discover(path); }, MediaFacts::kTimeoutMs / 2));
        EXPECT_EQ(*facts, MediaFacts{});
    }
}

} // namespace
} // namespace varnel::media
