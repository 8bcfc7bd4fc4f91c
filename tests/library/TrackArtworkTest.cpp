/*
 * Checks which picture bytes TrackArtwork::readEmbedded returns for real audio files made in a
 * temporary folder. The ffmpeg program must be on the path, as it makes the audio and the cover.
 * One test runs per container format and compares a file with a cover, one without and a missing
 * one; the other writes two pictures into an MP3 with TagLib to pin down which is chosen.
 */
#include "library/TrackArtwork.h"

#include "support/TempDir.h"

#include <QImage>
#include <QProcess>

#include <QBuffer>
#include <QFile>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <gtest/gtest.h>

namespace varnel {
namespace {

class TrackArtworkRead : public ::testing::TestWithParam<const char*> {};

TEST_P(TrackArtworkRead, FindsTheAttachedPicture)
{
    test::TempDir dir;
    const QString cover = dir.file(QStringLiteral("cover.png"));
    // One green frame becomes the cover. Its unequal sides, 32 by 24, let the size check below
    // catch swapped dimensions.
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("color=c=green:size=32x24"), QStringLiteral("-frames:v"),
                                 QStringLiteral("1"), cover}),
              0);
    const QString extension = QString::fromLatin1(GetParam());
    const QString withArt = dir.file(QStringLiteral("with art.") + extension);
    const QString without = dir.file(QStringLiteral("without.") + extension);
    // Shared start of both commands. The sine tone is input 0, so the cover added in the second
    // command becomes input 1, which is why the maps there read 0:a and 1:v.
    const QStringList audio{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("sine=duration=1")};
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"), audio + QStringList{without}), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                audio
                                    + QStringList{QStringLiteral("-i"), cover, QStringLiteral("-map"),
                                                  QStringLiteral("0:a"), QStringLiteral("-map"), QStringLiteral("1:v"),
                                                  QStringLiteral("-c:v"), QStringLiteral("png"),
                                                  QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"),
                                                  withArt}),
              0);

    const QImage image = QImage::fromData(TrackArtwork::readEmbedded(withArt));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(32, 24));
    // ffmpeg's green is 0,128,0 rather than full 255, so the limit of 100 leaves room for colour
    // conversion.
    EXPECT_GT(qGreen(image.pixel(10, 10)), 100);
    EXPECT_TRUE(TrackArtwork::readEmbedded(without).isEmpty());
    EXPECT_TRUE(TrackArtwork::readEmbedded(dir.file(QStringLiteral("missing.mp3"))).isEmpty());
}

// The parameter is used as the file extension, from which ffmpeg picks the container to write.
INSTANTIATE_TEST_SUITE_P(Formats, TrackArtworkRead, ::testing::Values("mp3", "flac", "m4a"));

QByteArray pngOf(Qt::GlobalColor color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Red goes in first with type Other, green second as FrontCover, so a reader that preferred the
// front cover type would return green and fail.
TEST(TrackArtworkOrder, TheFirstPictureWinsOverALaterFrontCover)
{
    test::TempDir dir;
    const QString song = dir.file(QStringLiteral("two pictures.mp3"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=duration=1"), song}),
              0);
    {
        // The inner scope closes TagLib's file before readEmbedded opens the same path. Passing
        // true below creates the ID3v2 tag if the file has none.
        TagLib::MPEG::File file(QFile::encodeName(song).constData());
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
        for (const auto& [color, type] : {std::pair{Qt::red, TagLib::ID3v2::AttachedPictureFrame::Other},
                                          std::pair{Qt::green, TagLib::ID3v2::AttachedPictureFrame::FrontCover}}) {
            auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
            const QByteArray png = pngOf(color);
            frame->setMimeType("image/png");
            frame->setType(type);
            // ByteVector copies the bytes, so png may end with this pass of the loop.
            frame->setPicture(TagLib::ByteVector(png.constData(), static_cast<unsigned int>(png.size())));
            // The tag takes ownership of the frame, so it must not be deleted here.
            tag->addFrame(frame);
        }
        ASSERT_TRUE(file.save());
    }

    const QImage image = QImage::fromData(TrackArtwork::readEmbedded(song));
    ASSERT_FALSE(image.isNull());
    // PNG is lossless, so the colour can be compared exactly.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::red));
}

} // namespace
} // namespace varnel
