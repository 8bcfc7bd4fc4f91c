// Fitting a window's frame within its screen's usable area.

#include "sharedui/OlvexWindowFit.h"

#include <gtest/gtest.h>

namespace olvex {
namespace {

TEST(OlvexWindowFit, TheFrameShrinksAndMovesIntoTheUsableAreaButKeepsItsMinimum)
{
    // Rectangles are written as x, y, width, height. A minimum of {} is a default QSize, which is
    // invalid and stands for no minimum.
    struct Case {
        const char* name;
        QRect frame;
        QRect available;
        QSize minimum;
        QRect fitted;
    };
    // Size is settled before position. The 1000 × 700 frame at (300, 200) fits 1280 × 720, so it
    // just moves to 1280 - 1000 = 280 and 720 - 700 = 20. When the area is smaller than the
    // minimum the minimum wins: 1200 × 800 in 900 × 600 becomes 984 × 644 at the area's corner and
    // sticks out.
    const Case cases[] = {
        {"fits already", {100, 100, 800, 600}, {0, 0, 1366, 768}, {}, {100, 100, 800, 600}},
        {"taller than a laptop's area", {0, 0, 1204, 814}, {0, 28, 1366, 740}, {}, {0, 28, 1204, 740}},
        {"sticks out at the bottom right", {300, 200, 1000, 700}, {0, 0, 1280, 720}, {}, {280, 20, 1000, 700}},
        {"above and left of the area", {-50, -20, 640, 400}, {0, 32, 1280, 688}, {}, {0, 32, 640, 400}},
        {"a second screen's area", {1900, 10, 800, 600}, {1920, 0, 1280, 720}, {}, {1920, 10, 800, 600}},
        {"full screen size back in the area", {0, 0, 1366, 768}, {0, 0, 1366, 740}, {}, {0, 0, 1366, 740}},
        {"area smaller than the minimum", {50, 50, 1200, 800}, {0, 0, 900, 600}, {984, 644}, {0, 0, 984, 644}},
        {"minimum fits, wanted doesn't", {0, 0, 1204, 784}, {0, 0, 1280, 720}, {984, 644}, {0, 0, 1204, 720}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fittedFrame(c.frame, c.available, c.minimum), c.fitted);
    }
}

} // namespace
} // namespace olvex
