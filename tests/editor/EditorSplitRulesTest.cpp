/*
 * Checks the rules for placing, moving, removing and snapping split points, and the zoom window of
 * the timeline. Points are kept at least half a second from each other and from both ends of the
 * clip; in lossless mode they go to key frames where a usable one is known. Adding, moving and
 * removing edit the caller's list in place, whereas snapping returns a new one. The zoom tests set
 * a window first and then let it follow the playhead, so each step there starts from the state the
 * previous one left.
 */
#include "editor/EditorSplitRules.h"
#include "editor/EditorZoom.h"

#include <gtest/gtest.h>

using namespace varnel;
using Cuts = QList<double>;

TEST(EditorSplitRulesTest, AddSplit)
{
    // The three values are the clip's length in seconds, its key frames and whether the cut is
    // lossless.
    const SplitClip plain{10, {}, false};
    const SplitClip keyed{10, {0, 2, 4, 6}, true};
    const SplitClip unknownKeyframes{10, {}, true};
    const SplitClip unknownLength{0, {}, false};
    const QString outside = EditorSplitRules::kOutsideNotice;
    const QString taken = EditorSplitRules::kTakenNotice;

    struct Case {
        const char* name;
        SplitClip clip;
        Cuts cuts;
        double time;
        std::optional<QString> notice;
        Cuts after;
    };
    // On a 10 s clip the allowed times run from 0.5 to 9.5, both included. For 4.9 with a point at
    // 4, the nearest key frame 4 is taken, so 6 is used. With no free key frame left, 2.2 is tried
    // as it stands and refused for lying 0.2 s from the point at 2.
    const Case cases[] = {
        {"inside", plain, {}, 3, std::nullopt, {3}},
        {"sorted in", plain, {2, 8}, 5, std::nullopt, {2, 5, 8}},
        {"too early", plain, {}, 0.3, outside, {}},
        {"too late", plain, {}, 9.6, outside, {}},
        {"exactly half a second in", plain, {}, 0.5, std::nullopt, {0.5}},
        {"length unknown", unknownLength, {}, 3, outside, {}},
        {"0.4 s from a point", plain, {4}, 4.4, taken, {4}},
        {"0.5 s from a point", plain, {4}, 4.5, std::nullopt, {4, 4.5}},
        {"lossless nearest free key frame", keyed, {4}, 4.9, std::nullopt, {4, 6}},
        {"lossless tie takes the earlier", keyed, {}, 3, std::nullopt, {2}},
        {"lossless without key frames keeps the time", unknownKeyframes, {}, 3.3, std::nullopt, {3.3}},
        {"lossless, every key frame taken: the time itself", SplitClip{10, {2}, true}, {2}, 2.2, taken, {2}},
    };
    for (const Case& test : cases) {
        // A copy, because the call edits the list; a refused point must leave it as it was.
        Cuts cuts = test.cuts;
        EXPECT_EQ(EditorSplitRules::addSplit(test.clip, cuts, test.time), test.notice) << test.name;
        EXPECT_EQ(cuts, test.after) << test.name;
    }
}

TEST(EditorSplitRulesTest, MoveSplit)
{
    const SplitClip plain{10, {}, false};
    struct Case {
        const char* name;
        SplitClip clip;
        Cuts cuts;
        qsizetype index;
        double time;
        std::optional<double> stored;
        Cuts after;
    };
    // A point's room runs from half a second after its left neighbour to half a second before its
    // right one, the clip's ends counting as neighbours, so a move can't reorder points. Between 3
    // and 4 the room is exactly 3.5; between 3 and 3.8 it is empty, so nothing moves. Lossless
    // looks for key frames inside the room: for 4 in 0.5 to 7.5, 5 is nearer than 2.
    const Case cases[] = {
        {"first to 0.2", plain, {3, 8}, 0, 0.2, 0.5, {0.5, 8}},
        {"first to 9 stops before its neighbour", plain, {3, 8}, 0, 9, 7.5, {7.5, 8}},
        {"last to the end", plain, {3, 8}, 1, 12, 9.5, {3, 9.5}},
        {"no room in the middle", plain, {3, 3.5, 4}, 1, 3.9, 3.5, {3, 3.5, 4}},
        {"index past the end", plain, {3}, 1, 5, std::nullopt, {3}},
        {"negative index", plain, {3}, -1, 5, std::nullopt, {3}},
        {"neighbours too close", plain, {3, 3.4, 3.8}, 1, 3.5, std::nullopt, {3, 3.4, 3.8}},
        {"lossless snaps within the room", SplitClip{10, {0, 2, 5, 9}, true}, {3, 8}, 0, 4, 5, {5, 8}},
        {"lossless, no key frame in the room: clamped time", SplitClip{10, {0, 9.8}, true}, {3, 8}, 0, 9, 7.5,
         {7.5, 8}},
        {"lossless, no key frames known: the time", SplitClip{10, {}, true}, {3, 8}, 0, 4.2, 4.2, {4.2, 8}},
    };
    for (const Case& test : cases) {
        Cuts cuts = test.cuts;
        EXPECT_EQ(EditorSplitRules::moveSplit(test.clip, cuts, test.index, test.time), test.stored) << test.name;
        EXPECT_EQ(cuts, test.after) << test.name;
    }
}

TEST(EditorSplitRulesTest, ArmedPartMovesTheSplitPointThatEndsIt)
{
    const SplitClip clip{30, {}, false};
    Cuts cuts{10, 20};
    // Parts count from 0 and part i ends at point i, so part 1, from 10 to 20, moves the point at
    // 20.
    std::optional<int> armed = 1;
    EXPECT_EQ(EditorSplitRules::moveArmedSplit(clip, cuts, armed, 17), 17.0);
    EXPECT_EQ(cuts, (Cuts{10, 17}));
    // The call itself clears the armed part, so one arming moves at most one point.
    EXPECT_EQ(armed, std::nullopt);
    // A second pause with nothing armed moves nothing.
    EXPECT_EQ(EditorSplitRules::moveArmedSplit(clip, cuts, armed, 25), std::nullopt);
    EXPECT_EQ(cuts, (Cuts{10, 17}));

    // The last part ends at the clip's end: disarmed, nothing moved.
    armed = 2;
    EXPECT_EQ(EditorSplitRules::moveArmedSplit(clip, cuts, armed, 25), std::nullopt);
    EXPECT_EQ(cuts, (Cuts{10, 17}));
    EXPECT_EQ(armed, std::nullopt);

    // Without points the single part 0 is also the last one, so it has no point to move.
    Cuts none;
    armed = 0;
    EXPECT_EQ(EditorSplitRules::moveArmedSplit(clip, none, armed, 5), std::nullopt);
    EXPECT_EQ(armed, std::nullopt);
}

TEST(EditorSplitRulesTest, RemoveAndBounds)
{
    Cuts cuts{10, 20, 25};
    // An index past the end removes the last point, here 25, instead of being ignored.
    EditorSplitRules::removeSplit(cuts, 7);
    EXPECT_EQ(cuts, (Cuts{10, 20}));
    EditorSplitRules::removeSplit(cuts, 0);
    EXPECT_EQ(cuts, (Cuts{20}));
    Cuts empty;
    EditorSplitRules::removeSplit(empty, 0);
    EXPECT_TRUE(empty.isEmpty());

    // The ends are added around the points, so two points give four bounds and three parts.
    EXPECT_EQ(EditorSplitRules::partBounds(30, {10, 20}), (Cuts{0, 10, 20, 30}));
    EXPECT_EQ(EditorSplitRules::partBounds(30, {}), (Cuts{0, 30}));
}

TEST(EditorSplitRulesTest, SnapCutsToKeyframes)
{
    struct Case {
        const char* name;
        SplitClip clip;
        Cuts cuts;
        Cuts after;
    };
    // Points that land on the same key frame become one: 0.6 and 1.3 both go to 1. A point at 0
    // would make an empty first part, so 0.7 snapping to 0 is dropped. For 0.9 the key frame at −1
    // is nearer than 3 but doesn't count.
    const Case cases[] = {
        {"merge onto one key frame", SplitClip{10, {0, 1, 2, 5}, true}, {0.6, 1.3, 5.1}, {1, 5}},
        {"snapped to 0 and dropped", SplitClip{10, {0, 2}, true}, {0.7}, {}},
        {"unsorted input", SplitClip{10, {0, 2, 5}, true}, {5.2, 2.1}, {2, 5}},
        {"negative key frames ignored", SplitClip{10, {-1, 3}, true}, {0.9}, {3}},
        {"length unknown drops everything", SplitClip{0, {0, 2}, true}, {2}, {}},
        {"lossless off: unchanged", SplitClip{10, {0, 2}, false}, {0.7, 3.3}, {0.7, 3.3}},
        {"no key frames: unchanged", SplitClip{10, {}, true}, {0.7, 3.3}, {0.7, 3.3}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(EditorSplitRules::snapCutsToKeyframes(test.clip, test.cuts), test.after) << test.name;
}

TEST(EditorZoomTest, MaxZoom)
{
    // The limit is half the length in seconds, held between 1 and 400, so an unknown or zero
    // length allows no zoom.
    EXPECT_EQ(EditorZoom::maxZoom(1), 1);
    EXPECT_EQ(EditorZoom::maxZoom(30), 15);
    EXPECT_EQ(EditorZoom::maxZoom(1000), 400);
    EXPECT_EQ(EditorZoom::maxZoom(std::nullopt), 1);
    EXPECT_EQ(EditorZoom::maxZoom(0), 1);
}

TEST(EditorZoomTest, SetZoomCentresAndFollowScrolls)
{
    EditorZoom zoom;
    // Zoom 8 shows 120 / 8 = 15 s, and centring on 50 starts the window at 50 − 7.5 = 42.5.
    zoom.setZoom(120, 8, 50);
    EXPECT_EQ(zoom, (EditorZoom{8, 42.5}));
    // 50 lies within 42.5 to 57.5, so the window stays put.
    zoom.followPlayhead(120, 50);
    EXPECT_EQ(zoom.viewStart, 42.5);
    // 70 is past the window, which jumps to put the playhead a tenth of its width in: 70 − 1.5 =
    // 68.5.
    zoom.followPlayhead(120, 70);
    EXPECT_EQ(zoom.viewStart, 68.5);
    // Near the end the window stays inside the file.
    zoom.followPlayhead(120, 119);
    // 119 − 1.5 would run past the end, so the start is held at 120 − 15 = 105.
    EXPECT_EQ(zoom.viewStart, 105);

    // 1000 is cut to the limit of 60 for this length, and the start can't go below 0.
    zoom.setZoom(120, 1000, 0);
    EXPECT_EQ(zoom, (EditorZoom{60, 0}));
    zoom.setZoom(120, 0.2, 80);
    EXPECT_EQ(zoom, (EditorZoom{1, 0}));
    // At zoom 1 the window is the whole file, so even a playhead past the end doesn't scroll it.
    zoom.followPlayhead(120, 200);
    EXPECT_EQ(zoom.viewStart, 0);
    zoom.setZoom(std::nullopt, 4, 10);
    EXPECT_EQ(zoom, (EditorZoom{1, 0}));
}
