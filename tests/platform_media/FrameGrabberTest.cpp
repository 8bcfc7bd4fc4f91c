/*
 * Checks a grabber that takes single still frames out of video files: the position, the scaling,
 * the key frame tolerance, the rotation and the refusal of files without usable video. Each test
 * makes its own files in a temporary folder, most of them with the ffmpeg command line tool, which
 * must be on the path. The clips change colour at a known time, so the centre pixel tells which
 * moment a frame came from. A grabber gives pictures after open() has succeeded; after a failed
 * open() the frame is null.
 */
#include "platform/media/FrameGrabber.h"

#include "support/TempDir.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace varnel::media {
namespace {

// A video whose left half is red for the first second and blue after it.
bool encodeVideo(const QString& path)
{
    // Both sources fill the whole picture and concat joins them in order: 10 red frames, then 20
    // blue ones, 3 s in all. The -nostdin and -y options keep ffmpeg from waiting for an answer at
    // a terminal.
    QStringList arguments{QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("color=c=red:size=160x90:rate=10:duration=1"), QStringLiteral("-f"),
                          QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("color=c=blue:size=160x90:rate=10:duration=2"), QStringLiteral("-filter_complex"),
                          QStringLiteral("[0][1]concat=n=2:v=1:a=0")};
    arguments << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << path;
    return QProcess::execute(QStringLiteral("ffmpeg"), arguments) == 0;
}

TEST(FrameGrabber, GrabsScaledFramesAtPositions)
{
    test::TempDir dir;
    // The space and the ñ show up a path that is split or wrongly encoded on its way to the
    // decoder.
    const QString path = dir.file(QStringLiteral("clip ñ.mp4"));
    ASSERT_TRUE(encodeVideo(path));

    FrameGrabber grabber;
    QString error;
    ASSERT_TRUE(grabber.open(path, &error)) << error.toStdString();
    ASSERT_TRUE(grabber.durationSeconds().has_value());
    EXPECT_NEAR(*grabber.durationSeconds(), 3.0, 0.2);

    // The size is a box to fit into: 160x90 in 80x80 scales by the smaller of 80/160 and 80/90,
    // which gives 80x45.
    const QImage early = grabber.frameAt(0.5, QSize(80, 80));
    ASSERT_FALSE(early.isNull());
    EXPECT_EQ(early.size(), QSize(80, 45)); // aspect kept
    // The clip is lossy and stored as YUV, so pure red doesn't come back as exactly 255, 0, 0;
    // hence limits instead of equality.
    EXPECT_GT(qRed(early.pixel(40, 22)), 200);
    EXPECT_LT(qBlue(early.pixel(40, 22)), 60);

    // Without a size the frame keeps the video's own 160x90.
    const QImage late = grabber.frameAt(2.0);
    ASSERT_FALSE(late.isNull());
    EXPECT_EQ(late.size(), QSize(160, 90));
    EXPECT_GT(qBlue(late.pixel(80, 45)), 200);
    EXPECT_LT(qRed(late.pixel(80, 45)), 60);
}

// Red up to 2.4 s, then blue; 10 fps with key frames at 0 and 3 s only.
bool encodeSparseKeyframes(const QString& path)
{
    // At 10 fps, -g 30 puts the key frames 3 s apart. The huge scene change threshold keeps the
    // encoder from adding one at the colour change; a key frame at 2.4 s would lie 0.2 s from the
    // 2.2 s asked for below and spoil the distances the test relies on.
    return QProcess::execute(
               QStringLiteral("ffmpeg"),
               {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("color=c=red:size=160x90:rate=10:duration=2.4"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=blue:size=160x90:rate=10:duration=1.6"),
                QStringLiteral("-filter_complex"), QStringLiteral("[0][1]concat=n=2:v=1:a=0"), QStringLiteral("-c:v"),
                QStringLiteral("mpeg4"), QStringLiteral("-g"), QStringLiteral("30"), QStringLiteral("-sc_threshold"),
                QStringLiteral("1000000000"), path})
        == 0;
}

bool isBlue(const QImage& image)
{
    // Both limits must hold, so a blend of the two colours counts as neither blue nor red.
    const QRgb pixel = image.pixel(image.width() / 2, image.height() / 2);
    return qBlue(pixel) > 200 && qRed(pixel) < 60;
}

bool isRed(const QImage& image)
{
    const QRgb pixel = image.pixel(image.width() / 2, image.height() / 2);
    return qRed(pixel) > 200 && qBlue(pixel) < 60;
}

TEST(FrameGrabber, ToleranceTakesANearKeyFrameAndSeeksExactlyOtherwise)
{
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("sparse.mp4"));
    ASSERT_TRUE(encodeSparseKeyframes(path));
    // One grabber serves all the positions, forwards and backwards, so a result must not depend on
    // where the last grab left the decoder.
    FrameGrabber grabber;
    ASSERT_TRUE(grabber.open(path));

    // 2.2 s: the key frame at 3 s is 0.8 s away, inside a 1 s tolerance, and already blue.
    const QImage nearKey = grabber.frameAt(2.2, {}, 1.0);
    ASSERT_FALSE(nearKey.isNull());
    EXPECT_TRUE(isBlue(nearKey));
    // A tenth of a second of tolerance decodes up to the red frame at 2.2 s.
    const QImage tight = grabber.frameAt(2.2, {}, 0.1);
    ASSERT_FALSE(tight.isNull());
    EXPECT_TRUE(isRed(tight));
    // 1.6 s: both key frames lie more than 1 s away, so the seek is exact.
    const QImage farFromKeys = grabber.frameAt(1.6, {}, 1.0);
    ASSERT_FALSE(farFromKeys.isNull());
    EXPECT_TRUE(isRed(farFromKeys));
    // The key frame at 3 s is 0.5 s away, within the tolerance, and everything after 2.4 s is
    // blue.
    EXPECT_TRUE(isBlue(grabber.frameAt(3.5, {}, 1.0)));
}

TEST(FrameGrabber, AppliesTheRotationTag)
{
    test::TempDir dir;
    const QString plain = dir.file(QStringLiteral("plain.mp4"));
    const QString path = dir.file(QStringLiteral("rotated.mp4"));
    ASSERT_TRUE(encodeVideo(plain));
    // ffmpeg writes the display matrix when the rotation is set on a stream copy.
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                 QStringLiteral("-i"), plain, QStringLiteral("-c"), QStringLiteral("copy"),
                                 QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), path}),
              0);
    FrameGrabber grabber;
    ASSERT_TRUE(grabber.open(path));
    // A quarter turn swaps the sides, so 160x90 comes out as 90x160.
    EXPECT_EQ(grabber.frameAt(0.2).size(), QSize(90, 160));
}

TEST(FrameGrabber, RejectsWhatHasNoVideo)
{
    test::TempDir dir;
    const QString audio = dir.file(QStringLiteral("tone.mp4"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=duration=1"), audio}),
              0);
    const QString junk = dir.write(QStringLiteral("junk.mp4"), QByteArray(2048, 'x'));

    FrameGrabber grabber;
    QString error;
    EXPECT_FALSE(grabber.open(dir.file(QStringLiteral("missing.mp4")), &error));
    EXPECT_FALSE(error.isEmpty());
    // Asked on the grabber whose open() has just failed.
    EXPECT_TRUE(grabber.frameAt(0).isNull());
    EXPECT_FALSE(canDecodeVideo(junk));
    EXPECT_FALSE(canDecodeVideo(audio));
    // No answer for a file without a video stream or one that can't be read.
    EXPECT_EQ(videoDecodes(junk), std::nullopt);
    // videoDecodes() keeps "no answer" apart from true and false, while canDecodeVideo() gives
    // plain false for the same files.
    EXPECT_EQ(videoDecodes(audio), std::nullopt);
    EXPECT_EQ(videoDecodes(dir.file(QStringLiteral("missing.mp4"))), std::nullopt);

    // The counterpart to the refusals above: a check that refused everything would fail here.
    // ffmpeg picks the container by the extension, so this is Matroska instead of MP4.
    const QString video = dir.file(QStringLiteral("ok.mkv"));
    ASSERT_TRUE(encodeVideo(video));
    EXPECT_TRUE(canDecodeVideo(video));
    EXPECT_EQ(videoDecodes(video), true);
}

} // namespace
} // namespace varnel::media
