/*
 * Pins the numbers behind an edit's bitrate and its size estimate. A source rate is turned into a
 * target by quality and codec, scaled by the share of the picture that survives resizing and
 * cutting, and kept within bounds; the rate and the length then give bytes, and the bytes a short
 * text. The tables use round inputs so that a changed factor or bound shows up in a single row.
 */
#include "mediaedit/EditRules.h"

#include <gtest/gtest.h>

using namespace varnel;

TEST(EditBitrateRulesTest, VideoBitrateFollowsQualityCodecAndSource)
{
    struct Case {
        EditQuality quality;
        std::int64_t source;
        EditCodec codec;
        std::int64_t expected;
    };
    // Small halves the source rate, High doubles it, and Hevc takes 0.65 of it: 10,000,000 becomes
    // 6,500,000. Results end at 40,000,000. The lower bound depends on the quality: High with Hevc
    // at 300,000 would be 390,000 and is raised to 600,000, while Small may go down to 64,000. A
    // source of 0 or less counts as unknown and gets a fixed rate.
    const Case cases[] = {
        {EditQuality::Match, 8'000'000, EditCodec::H264, 8'000'000},
        {EditQuality::Small, 8'000'000, EditCodec::H264, 4'000'000},
        {EditQuality::High, 8'000'000, EditCodec::H264, 16'000'000},
        {EditQuality::Match, 10'000'000, EditCodec::Hevc, 6'500'000},
        {EditQuality::Match, 1'000'000, EditCodec::H264, 1'000'000},
        {EditQuality::Small, 1'000'000, EditCodec::H264, 500'000},
        {EditQuality::Match, 50'000, EditCodec::H264, 64'000},
        {EditQuality::Match, 0, EditCodec::H264, 600'000},
        {EditQuality::Small, 0, EditCodec::H264, 600'000},
        {EditQuality::High, 0, EditCodec::H264, 800'000},
        {EditQuality::High, -1, EditCodec::Hevc, 600'000},
        {EditQuality::Match, 100'000'000, EditCodec::H264, 40'000'000},
        {EditQuality::High, 500'000'000, EditCodec::H264, 40'000'000},
        {EditQuality::High, 300'000, EditCodec::Hevc, 600'000},
        {EditQuality::Small, 100'000, EditCodec::H264, 64'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << rawValue(c.quality).toStdString() << " " << c.source);
        EXPECT_EQ(EditRules::videoBitrate(c.quality, c.source, c.codec), c.expected);
    }
}

TEST(EditBitrateRulesTest, EditBitrateFollowsTheSurvivingPicture)
{
    const PictureSize uhd{3840, 2160};
    // Quality match with the source rate as the base.
    EXPECT_EQ(EditRules::editBitrate(20'000'000, EditQuality::Match, EditCodec::H264, EditResolution::P1080,
                                     EditFrame::Auto, EditFrameMode::Fill, uhd),
              5'000'000);
    // A quarter of the pixels would give 250,000, which is raised to 600,000. In the next check
    // the source itself is below that, so the result stops at its 500,000 and never exceeds what
    // the clip had.
    EXPECT_EQ(EditRules::editBitrate(1'000'000, EditQuality::Match, EditCodec::H264, EditResolution::P1080,
                                     EditFrame::Auto, EditFrameMode::Fill, uhd),
              600'000);
    EXPECT_EQ(EditRules::editBitrate(500'000, EditQuality::Match, EditCodec::H264, EditResolution::P1080,
                                     EditFrame::Auto, EditFrameMode::Fill, uhd),
              500'000);
    EXPECT_EQ(EditRules::editBitrate(7'000'000, EditQuality::Match, EditCodec::H264, EditResolution::Original,
                                     EditFrame::Auto, EditFrameMode::Space, {1920, 1080}),
              EditRules::videoBitrate(EditQuality::Match, 7'000'000, EditCodec::H264));
    // An unknown picture size gives a ratio of 1, so the rate is left unscaled and nothing is
    // divided by zero.
    EXPECT_DOUBLE_EQ(EditRules::pixelRatio(EditResolution::P720, EditFrame::Auto, EditFrameMode::Fill, {0, 0}), 1.0);
    EXPECT_DOUBLE_EQ(EditRules::pixelRatio(EditResolution::P1080, EditFrame::Auto, EditFrameMode::Fill, uhd), 0.25);
    // A portrait clip in a landscape keep-size frame keeps its whole picture.
    EXPECT_DOUBLE_EQ(EditRules::pixelRatio(EditResolution::Original, EditFrame::Landscape, EditFrameMode::Space,
                                           {1080, 1920}),
                     1.0);
    EXPECT_DOUBLE_EQ(EditRules::placedAreaRatio({0, 0}, {10, 10}, 1), 1.0);
    // The clip is cut to 50 × 100, which is 5,000 of its 10,000 pixels.
    EXPECT_DOUBLE_EQ(EditRules::placedAreaRatio({100, 100}, {50, 100}, 1), 0.5);
}

TEST(EditBitrateRulesTest, ScaledFlooredAndEstimatedRates)
{
    // The factor is held between 0 and 2: a factor of 3 just doubles 5,000,000, and 30,000,000
    // doubled is cut to the upper bound of 40,000,000.
    EXPECT_EQ(EditRules::scaledBitrate(5'000'000, -1), 0);
    EXPECT_EQ(EditRules::scaledBitrate(5'000'000, 3), 10'000'000);
    EXPECT_EQ(EditRules::scaledBitrate(30'000'000, 3), 40'000'000);
    EXPECT_EQ(EditRules::scaledBitrate(5'000'000, 0.5), 2'500'000);
    EXPECT_EQ(EditRules::flooredBitrate(100'000, 5'000'000), 600'000);
    EXPECT_EQ(EditRules::flooredBitrate(100'000, 300'000), 300'000);
    // 8,000,000 bits a second for 60 seconds are 60,000,000 bytes; the other 960,000 are a further
    // 128,000 bits a second that the estimate adds. streamBytes below counts the given rate alone.
    EXPECT_EQ(EditRules::estimatedBytes(8'000'000, 60), 60'960'000);
    EXPECT_EQ(EditRules::estimatedBytes(8'000'000, -5), 0);
    EXPECT_EQ(EditRules::streamBytes(8'000'000, 2), 2'000'000);
    EXPECT_EQ(EditRules::streamBytes(0, 2), 0);
}

TEST(EditBitrateRulesTest, SizeTextUsesDecimalUnits)
{
    // The unit is chosen before rounding, so 999,999 bytes read 1000 KB and not 1 MB. Zero and
    // negative sizes show the smallest text, 1 KB, and gigabytes alone keep one decimal.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "≈ 1 KB"},
        {-20, "≈ 1 KB"},
        {1'499, "≈ 1 KB"},
        {999'999, "≈ 1000 KB"},
        {1'500'000, "≈ 2 MB"},
        {60'960'000, "≈ 61 MB"},
        {999'499'999, "≈ 999 MB"},
        {999'500'000, "≈ 1000 MB"},
        {1'000'000'000, "≈ 1.0 GB"},
        {1'260'000'000, "≈ 1.3 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(EditRules::sizeText(bytes), QString::fromUtf8(text)) << bytes;
}
