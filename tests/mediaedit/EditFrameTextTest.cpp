/*
 * Pins the sentence that explains a frame choice to the user, word for word. frameText gets the
 * same clips, resolution, frame and mode that decide the frame, and the sizes it names agree with
 * the frame rules. A change to a rule can therefore break a sentence here, and a change of wording
 * has to be made in both places.
 */
#include "mediaedit/EditRules.h"

#include <gtest/gtest.h>

using namespace varnel;

TEST(EditFrameTextTest, ExplainsEachFrameChoice)
{
    const PictureSize wide{1920, 1080};
    const PictureSize small{1280, 720};
    const PictureSize phone{1080, 1920};
    const PictureSize square{500, 500};
    struct Case {
        QList<PictureSize> sizes;
        EditResolution resolution;
        EditFrame frame;
        EditFrameMode mode;
        const char* expected;
    };
    // The wording depends on the number of clips: none gives a general sentence without a size,
    // one speaks of "the clip" or "the picture", and more bring in counts. Clips of equal size are
    // still described as a single picture. Extra sentences follow from the sizes: 1080 × 4000 is
    // taller than the 1920 high frame and loses its top and bottom, and 640 × 360 lies below the
    // chosen 1280 × 720 and is enlarged. "Shrunk to fit 720p" appears where the limit really
    // reduced the frame.
    const Case cases[] = {
        {{}, EditResolution::P1080, EditFrame::Auto, EditFrameMode::Space, "Auto: follows most clips' orientation."},
        {{wide}, EditResolution::P1080, EditFrame::Auto, EditFrameMode::Fill,
         "Auto: the clip is landscape, so the result is 1920 × 1080."},
        {{phone, wide, phone, wide}, EditResolution::P720, EditFrame::Auto, EditFrameMode::Space,
         "Auto: 2 of 4 clips are portrait (a tie: the first clip decides), so the result is 720 × 1280."},
        {{wide, phone, wide}, EditResolution::P720, EditFrame::Auto, EditFrameMode::Space,
         "Auto: 2 of 3 clips are landscape, so the result is 1280 × 720."},
        {{square, square}, EditResolution::P480, EditFrame::Auto, EditFrameMode::Space,
         "Auto: all clips are square, so the result is 480 × 480."},
        {{phone}, EditResolution::Original, EditFrame::Landscape, EditFrameMode::Space,
         "Keep size: nothing is cut or enlarged — the picture sits in a 3414 × 1920 frame with black space at the sides."},
        {{wide, wide}, EditResolution::P720, EditFrame::Landscape, EditFrameMode::Space,
         "Keep size: nothing is cut or enlarged — the picture sits in a 1280 × 720 frame with black space at the "
         "sides. Shrunk to fit 720p."},
        {{}, EditResolution::P720, EditFrame::Portrait, EditFrameMode::Space,
         "Keep size: each clip keeps its size, with black space above and below to make 9:16. Nothing is enlarged."},
        {{phone, phone, {1080, 4000}}, EditResolution::Original, EditFrame::Landscape, EditFrameMode::Space,
         "Keep size: one 3414 × 1920 frame, the size most clips have. Each clip keeps its own size with black space "
         "around it; nothing is enlarged. 1 taller clip loses its top and bottom."},
        {{wide, small}, EditResolution::Original, EditFrame::Landscape, EditFrameMode::Fill,
         "Fill screen: every clip is cut to 16:9 and fitted to 1280 × 720, the largest size most clips have (bigger "
         "ones are scaled down)."},
        {{small, wide, {640, 360}}, EditResolution::Original, EditFrame::Landscape, EditFrameMode::Fill,
         "Fill screen: every clip is cut to 16:9 and fitted to 1280 × 720, the largest size most clips have (bigger "
         "ones are scaled down). 1 smaller clip is enlarged."},
        {{wide}, EditResolution::Original, EditFrame::Portrait, EditFrameMode::Fill,
         "Fill screen: the clip is cut to 9:16, nothing enlarged — 606 × 1080. Plays full-screen, sharpest, small file."},
        {{}, EditResolution::Original, EditFrame::Portrait, EditFrameMode::Fill,
         "Fill screen: each clip is cut to 9:16 at its own size, never enlarged. Plays full-screen, sharpest, small "
         "file."},
    };
    // The texts hold characters outside ASCII, such as × and the long dash, so they are read as
    // UTF-8 before the comparison. It is exact, down to the space kept at the end of a literal
    // that goes on in the next line.
    for (const Case& c : cases)
        EXPECT_EQ(EditRules::frameText(c.sizes, c.resolution, c.frame, c.mode), QString::fromUtf8(c.expected));
}
