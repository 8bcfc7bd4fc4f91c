/*
 * Checks the arithmetic under the timeline: mapping clip times to pixels and back, deciding what
 * lies near enough to the shown stretch to be drawn, and turning a zoom into a slider position and
 * a label. The tests build plain values and compare the results directly, without a widget.
 */
#include "editor/EditorTimelineGeometry.h"
#include "editor/EditorZoomScale.h"

#include <gtest/gtest.h>

using namespace varnel;

TEST(EditorTimelineGeometryTest, TimesAndPlacesMapBothWaysWithinTheClip)
{
    // 600 px of strip over 20 … 30 s of a 100 s clip.
    const EditorTimelineGeometry shape{624, 12, 100, 20, 10};
    EXPECT_EQ(shape.usableWidth(), 600);
    EXPECT_EQ(shape.xOf(25), 312);
    EXPECT_EQ(shape.xOf(10), 12);  // before the stretch: the left end
    EXPECT_EQ(shape.xOf(40), 612); // after it: the right end
    // The inverse of xOf: 25 s is 12 + 5 / 10 * 600 = 312, and 312 maps back to 25.
    EXPECT_EQ(shape.timeAt(312), 25);
    // Beyond the strip a zoomed drag reaches outside the stretch, but never outside the clip.
    EXPECT_EQ(shape.timeAt(612 + 60), 31);
    EXPECT_EQ(shape.timeAt(-100000), 0);
    EXPECT_EQ(shape.timeAt(100000), 100);
    // An area narrower than its margins still has a 1 px strip.
    EXPECT_EQ((EditorTimelineGeometry{10, 12, 5, 0, 5}).usableWidth(), 1);
}

TEST(EditorTimelineGeometryTest, MarkersShowWithinThreePercentAndThePlayheadWithinOne)
{
    const EditorTimelineGeometry shape{624, 12, 100, 20, 10};
    struct Case {
        double time;
        bool marker;
        bool playhead;
    };
    // The limits scale with the shown stretch: over 10 s, 3% is 0.3 s and 1% is 0.1 s, inclusive
    // at both ends, so 19.7 and 30.3 keep a marker while 19.6 loses it.
    for (const Case c : {Case{30.2, true, false}, Case{31, false, false}, Case{30.05, true, true},
                         Case{30.3, true, false}, Case{19.7, true, false}, Case{19.9, true, true},
                         Case{19.6, false, false}}) {
        EXPECT_EQ(shape.showsMarker(c.time), c.marker) << c.time;
        EXPECT_EQ(shape.showsPlayhead(c.time), c.playhead) << c.time;
    }
}

TEST(EditorTimelineGeometryTest, BubblesStay34PixelsInsideTheArea)
{
    const EditorTimelineGeometry shape{624, 12, 100, 0, 100};
    EXPECT_EQ(shape.bubbleCentre(12), 34);
    EXPECT_EQ(shape.bubbleCentre(300), 300);
    EXPECT_EQ(shape.bubbleCentre(612), 624 - 34);
}

TEST(EditorTimelineGeometryTest, ZoomSliderIsLogarithmic)
{
    EXPECT_EQ(EditorZoomScale::sliderPosition(1, 400), 0);
    EXPECT_NEAR(EditorZoomScale::sliderPosition(20, 400), 0.5, 1e-12);
    EXPECT_NEAR(EditorZoomScale::sliderPosition(400, 400), 1, 1e-12);
    // With a maximum of 1, ln(zoom) / ln(maximum) would be 0 / 0, so this case needs its own
    // answer.
    EXPECT_EQ(EditorZoomScale::sliderPosition(1, 1), 0); // a clip that can't zoom
    EXPECT_NEAR(EditorZoomScale::zoomAt(0.5, 400), 20, 1e-9);
    EXPECT_EQ(EditorZoomScale::zoomAt(0, 400), 1);
    EXPECT_NEAR(EditorZoomScale::zoomAt(1, 400), 400, 1e-9);
}

TEST(EditorTimelineGeometryTest, ZoomLabelsAndThePositionSlider)
{
    struct Case {
        double zoom;
        double length;
        const char* label;
        bool position;
    };
    // The width is length / zoom: 800 / 1.05 is 761.9 s, or 12:41.9. At exactly 1.05 the label
    // already counts as zoomed while the position slider stays hidden.
    for (const Case c : {Case{1, 800, "Whole file", false}, Case{1.04, 800, "Whole file", false},
                         Case{1.05, 800, "1× · 12:41.9 wide", false}, Case{1.06, 800, "1× · 12:34.7 wide", true},
                         Case{20, 800, "20× · 0:40.0 wide", true}, Case{8, 300, "8× · 0:37.5 wide", true},
                         Case{2.5, 100, "3× · 0:40.0 wide", true}}) {
        EXPECT_EQ(EditorZoomScale::label(c.zoom, c.length), QString::fromUtf8(c.label)) << c.zoom;
        EXPECT_EQ(EditorZoomScale::showsPosition(c.zoom), c.position) << c.zoom;
    }
}
