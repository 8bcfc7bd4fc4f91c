/*
 * Pins how picture sizes become frame sizes: capping to a resolution, cutting to a shape, padding
 * with space, and choosing one frame for clips of different sizes. The simple rules come first,
 * and outputFrame and clipSize, tested near the end, give results that agree with them. Sides that
 * are computed come out even, and sizes that can't be used give no value or a neutral scale of 1.
 * The direction of rounding matters throughout: cutting rounds down and adding space rounds up.
 */
#include "mediaedit/EditRules.h"

#include <gtest/gtest.h>

using namespace varnel;
using R = EditResolution;

namespace {

const PictureSize k1080p{1920, 1080};
const PictureSize k720p{1280, 720};
const PictureSize kPhone{1080, 1920};

} // namespace

TEST(EditFrameRulesTest, CapSizeScalesDownToEvenSidesOnly)
{
    struct Case {
        R resolution;
        PictureSize size;
        PictureSize expected;
    };
    // 1921 × 1081 is scaled by 1080/1081, and the width of about 1919.2 goes down to the even
    // 1918. A picture already inside the limit is returned untouched, even with fractional sides,
    // and 4000 × 1 keeps a height of 2 where scaling would leave 0.32.
    const Case cases[] = {
        {R::P1080, {3840, 2160}, {1920, 1080}},
        {R::P720, {1080, 1920}, {720, 1280}},
        {R::P1080, {1920, 1080}, {1920, 1080}},
        {R::P1080, {1921, 1081}, {1918, 1080}},
        {R::P720, {1279.5, 719.5}, {1279.5, 719.5}},
        {R::P720, {4000, 1}, {1280, 2}},
        {R::Original, {9999, 7777}, {9999, 7777}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height);
        EXPECT_EQ(EditRules::capSize(c.resolution, c.size), c.expected);
    }
}

TEST(EditFrameRulesTest, CropRectCutsAtTheAnchorClamped)
{
    // The shape is width over height: 1080 × 0.5625 is 607.5, cut down to the even 606, and half
    // of the remaining 1314 is the left edge of 657. An anchor of 1 uses all 1314; values outside
    // 0 to 1 act like the nearer end.
    EXPECT_EQ(EditRules::cropRect(k1080p, 0.5625, 0.5), (PictureRect{657, 0, 606, 1080}));
    EXPECT_EQ(EditRules::cropRect(k1080p, 0.5625, -1), EditRules::cropRect(k1080p, 0.5625, 0));
    EXPECT_EQ(EditRules::cropRect(k1080p, 0.5625, 2), EditRules::cropRect(k1080p, 0.5625, 1));
    EXPECT_EQ(EditRules::cropRect(k1080p, 0.5625, 1), (PictureRect{1314, 0, 606, 1080}));
    // This picture is narrower than 16:9, so the height is cut instead: 1440 becomes 810 high,
    // with 135 taken from the top and from the bottom.
    EXPECT_EQ(EditRules::cropRect({1440, 1080}, 16.0 / 9.0, 0.5), (PictureRect{0, 135, 1440, 810}));
}

TEST(EditFrameRulesTest, FillSizeKeepsNearShapesAndCutsOthers)
{
    // 1918/1080 is about 1.776 against 1.778, near enough to leave the clip whole; an exact cut
    // would lose two rows for nothing visible.
    EXPECT_EQ(EditRules::fillSize(R::Original, {1918, 1080}, 16.0 / 9.0), (PictureSize{1918, 1080}));
    EXPECT_EQ(EditRules::fillSize(R::Original, {1440, 1080}, 16.0 / 9.0), (PictureSize{1440, 810}));
    EXPECT_EQ(EditRules::fillSize(R::P720, {3840, 2160}, 16.0 / 9.0), (PictureSize{1280, 720}));
    EXPECT_EQ(*EditRules::fillFrame({k1080p, k720p}, R::Original, 16.0 / 9.0), k720p);
    EXPECT_EQ(EditRules::fillFrame({{0, 0}}, R::Original, 16.0 / 9.0), std::nullopt);
}

TEST(EditFrameRulesTest, FillFrameTakesTheMiddleByArea)
{
    // Sorted by area from the largest, the entry at half the count is taken: index 2 of four and
    // index 1 of three. With an even count this is the smaller of the two middle sizes, so fewer
    // clips need enlarging.
    const QList<PictureSize> four{{640, 360}, k1080p, {3840, 2160}, k720p};
    EXPECT_EQ(*EditRules::fillFrame(four, R::Original, 16.0 / 9.0), k720p); // the third largest
    const QList<PictureSize> three{{640, 360}, k1080p, k720p};
    EXPECT_EQ(*EditRules::fillFrame(three, R::Original, 16.0 / 9.0), k720p);
}

TEST(EditFrameRulesTest, SpaceLayoutAddsSpaceAndCapsTheFrame)
{
    const auto tall = EditRules::spaceLayout({kPhone}, EditFrame::Landscape, R::Original);
    ASSERT_TRUE(tall);
    // 1920 × 16/9 is 3413.3, rounded up to 3414 so that the frame is never smaller than its clip.
    EXPECT_EQ(tall->render, (PictureSize{3414, 1920}));
    EXPECT_EQ(tall->pre, (PictureSize{3414, 1920}));
    EXPECT_EQ(tall->cap, 1.0);

    const auto capped = EditRules::spaceLayout({k1080p}, EditFrame::Landscape, R::P720);
    ASSERT_TRUE(capped);
    // pre is the frame before the resolution limit and render the one after it; cap is the factor
    // between them, here 1280/1920.
    EXPECT_EQ(capped->pre, k1080p);
    EXPECT_EQ(capped->render, k720p);
    EXPECT_DOUBLE_EQ(capped->cap, 2.0 / 3.0);

    // Auto has no shape of its own to pad to, and a list without a usable size has nothing to
    // measure, so neither yields a layout.
    EXPECT_EQ(EditRules::spaceLayout({k1080p}, EditFrame::Auto, R::P720), std::nullopt);
    EXPECT_EQ(EditRules::spaceLayout({{0, 0}}, EditFrame::Portrait, R::P720), std::nullopt);
    EXPECT_EQ(EditRules::spaceFrame(EditFrame::Portrait, k1080p), (PictureSize{1920, 3414}));
}

TEST(EditFrameRulesTest, ClipScaleNeverEnlargesAndCropsTheOverflowingAxis)
{
    const auto layout = EditRules::spaceLayout({k1080p}, EditFrame::Portrait, R::Original);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->render, (PictureSize{1920, 3414}));
    EXPECT_DOUBLE_EQ(layout->clipScale(EditFrame::Portrait, k1080p), 1.0);
    // This clip is taller than the 3414 high frame and is scaled down to fit. The smaller clip
    // above keeps a scale of 1, and so does one without a width.
    EXPECT_DOUBLE_EQ(layout->clipScale(EditFrame::Portrait, {1920, 4000}), 3414.0 / 4000.0);
    EXPECT_DOUBLE_EQ(layout->clipScale(EditFrame::Portrait, {0, 10}), 1.0);
    EXPECT_EQ(EditRules::placedSize({1920, 4000}, layout->render, 0.5), (PictureSize{960, 2000}));
    // The scaled size is limited on each axis separately, so what sticks out is cut and the
    // picture is not squeezed.
    EXPECT_EQ(EditRules::placedSize({4000, 4000}, layout->render, 1), (PictureSize{1920, 3414}));
}

TEST(EditFrameRulesTest, OutputFrameFollowsFrameModeAndOrientation)
{
    struct Case {
        const char* name;
        QList<PictureSize> sizes;
        R resolution;
        EditFrame frame;
        std::optional<EditFrameMode> mode;
        bool ownSize;
        PictureSize expected;
    };
    // Auto counts orientations, and a tie goes to the first clip; in the row that starts with a
    // square, the three-way tie comes out as landscape. Without clips the frame is a square.
    // Original with Auto gives the 720 standard frame even for a 3840 × 2160 clip. In the ownSize
    // rows the clip's shape is kept, so 3840 × 1600 is halved to 1920 × 800. The last row rounds
    // 853.3 up to 854.
    const Case cases[] = {
        {"no clips auto 1080", {}, R::P1080, EditFrame::Auto, std::nullopt, false, {1080, 1080}},
        {"no clips auto original", {}, R::Original, EditFrame::Auto, std::nullopt, false, {720, 720}},
        {"tie portrait first", {kPhone, k1080p, kPhone, k1080p}, R::P720, EditFrame::Auto, std::nullopt, false, {720, 1280}},
        {"tie landscape first", {k1080p, kPhone}, R::P720, EditFrame::Auto, std::nullopt, false, {1280, 720}},
        {"tie square first", {{500, 500}, kPhone, k1080p}, R::P720, EditFrame::Auto, std::nullopt, false, {1280, 720}},
        {"original standard", {{3840, 2160}}, R::Original, EditFrame::Auto, EditFrameMode::Fill, false, {1280, 720}},
        {"own squares", {{500, 500}}, R::P1080, EditFrame::Auto, std::nullopt, true, {1080, 1080}},
        {"own wide", {{3840, 1600}}, R::P1080, EditFrame::Auto, std::nullopt, true, {1920, 800}},
        {"fill", {k1080p, k720p}, R::Original, EditFrame::Landscape, EditFrameMode::Fill, false, {1280, 720}},
        {"space", {kPhone}, R::Original, EditFrame::Landscape, EditFrameMode::Space, false, {3414, 1920}},
        {"space no clips", {}, R::P1080, EditFrame::Portrait, EditFrameMode::Space, false, {1080, 1920}},
        {"no mode", {k1080p}, R::P480, EditFrame::Landscape, std::nullopt, false, {854, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EditRules::outputFrame(c.sizes, c.resolution, c.frame, c.mode, c.ownSize), c.expected);
    }
}

TEST(EditFrameRulesTest, ClipSizePadSizeAndFillScale)
{
    // Two ways to get no size: the flag set to true, and a clip with an empty side. The checks
    // after them repeat the capped, cut and padded sizes seen above.
    EXPECT_EQ(EditRules::clipSize(k1080p, true, R::P720, EditFrame::Auto, EditFrameMode::Fill), std::nullopt);
    EXPECT_EQ(EditRules::clipSize({0, 5}, false, R::P720, EditFrame::Auto, EditFrameMode::Fill), std::nullopt);
    EXPECT_EQ(*EditRules::clipSize(k1080p, false, R::P720, EditFrame::Auto, EditFrameMode::Fill), k720p);
    EXPECT_EQ(*EditRules::clipSize(k1080p, false, R::Original, EditFrame::Portrait, EditFrameMode::Fill),
              (PictureSize{606, 1080}));
    EXPECT_EQ(*EditRules::clipSize(kPhone, false, R::Original, EditFrame::Landscape, EditFrameMode::Space),
              (PictureSize{3414, 1920}));

    // Padding only ever adds: 1080 × 16/9 asks for a width of 1920, one more than the clip has.
    // For a square the longer side is kept and the shorter one grows, whichever way the clip lies.
    EXPECT_EQ(EditRules::padSize({1919, 1080}, 16.0 / 9.0), (PictureSize{1920, 1080}));
    EXPECT_EQ(EditRules::padSize(k1080p, 1.0), (PictureSize{1920, 1920}));
    EXPECT_EQ(EditRules::padSize(kPhone, 1.0), (PictureSize{1920, 1920}));

    EXPECT_DOUBLE_EQ(EditRules::fillScale(k720p, k1080p), 1.5);
    // With the flag set the clip is not scaled at all, and an empty size also gives 1 in place of
    // a division by zero.
    EXPECT_DOUBLE_EQ(EditRules::fillScale(true, k720p, k1080p), 1.0);
    EXPECT_DOUBLE_EQ(EditRules::fillScale(false, {0, 0}, k1080p), 1.0);
}
