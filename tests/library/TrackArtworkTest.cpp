#include "library/TrackArtwork.h"

#include "support/TempDir.h"

#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace varnel {
namespace {

class TrackArtworkRead : public ::testing::TestWithParam<const char*> {};

TEST_P(TrackArtworkRead, FindsTheAttachedPicture)
{
    test::TempDir dir;
    const QString cover = dir.file(QStringLiteral("cover.png"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("color=c=green:size=32x24"), QStringLiteral("-frames:v"),
                                 QStringLiteral("1"), cover}),
              0);
    const QString extension = QString::fromLatin1(GetParam());
    const QString withArt = dir.file(QStringLiteral("with art.") + extension);
    const QString without = dir.file(QStringLiteral("without.") + extension);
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
    EXPECT_GT(qGreen(image.pixel(10, 10)), 100);
    EXPECT_TRUE(TrackArtwork::readEmbedded(without).isEmpty());
    EXPECT_TRUE(TrackArtwork::readEmbedded(dir.file(QStringLiteral("missing.mp3"))).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Formats, TrackArtworkRead, ::testing::Values("mp3", "flac", "m4a"));

} // namespace
} // namespace varnel
