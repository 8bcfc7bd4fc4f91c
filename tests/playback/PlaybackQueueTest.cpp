/*
 * Checks how a queue of strings moves, shrinks and shuffles, with no player or audio involved.
 * Moves and removals are driven by tables: each row builds a fresh queue through makeQueue, runs
 * one operation and compares the resulting index and items with the row. Shuffling has no fixed
 * result, so those tests repeat it over many rounds or check only what must hold whatever order
 * comes out. The last test covers the text form of the repeat modes and the order in which they
 * cycle.
 */
#include "playback/PlaybackQueue.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <set>

namespace varnel {
namespace {

using Queue = PlaybackQueue<QString>;
using Index = std::optional<qint64>;

// Sets the fields directly and does not check the index against the items, so a row can start from
// a state such as index 7 in a queue of three.
Queue makeQueue(std::vector<QString> items, Index index, RepeatMode mode)
{
    Queue queue;
    queue.items = std::move(items);
    queue.currentIndex = index;
    queue.repeatMode = mode;
    return queue;
}

const std::vector<QString> kABC{"A", "B", "C"};

enum class Op { Advance, GoBack, AfterEnd, Upcoming };

struct MoveCase {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    Op op;
    std::vector<QString> items;
    Index index;
    RepeatMode mode;
    // No value means the operation must give no item, which is also what an empty queue gives.
    std::optional<QString> expectedItem;
    // The index after the call. For Upcoming rows it equals the starting index, since looking
    // ahead leaves the queue where it was.
    Index expectedIndex;
};

class QueueMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(QueueMoves, GiveTheRightItemAndIndex)
{
    const MoveCase& c = GetParam();
    Queue queue = makeQueue(c.items, c.index, c.mode);
    // Taken before the operation runs, so that the Upcoming case can compare the whole queue and
    // replay a real move from the same state.
    const Queue before = queue;
    std::optional<QString> got;
    switch (c.op) {
    case Op::Advance:
        got = queue.advance();
        break;
    case Op::GoBack:
        got = queue.goBack();
        break;
    case Op::AfterEnd:
        got = queue.advanceAfterTrackEnd();
        break;
    case Op::Upcoming:
        got = queue.upcoming();
        EXPECT_EQ(queue, before) << "upcoming must not move the queue";
        // It always names what advanceAfterTrackEnd would give from the same state.
        Queue probe = before;
        // Runs on a copy because this call moves the index: in "upcomingAllLast" the probe wraps
        // from 2 to 0, while the queue under test must still be at 2 for the check below.
        EXPECT_EQ(got, probe.advanceAfterTrackEnd());
        break;
    }
    EXPECT_EQ(got, c.expectedItem);
    EXPECT_EQ(queue.currentIndex, c.expectedIndex);
    EXPECT_EQ(queue.items, c.items);
}

constexpr auto Off = RepeatMode::Off;
constexpr auto All = RepeatMode::All;
constexpr auto One = RepeatMode::One;

// Repeat one binds only the end of a track: at index 1 a manual advance gives C at 2, but the
// track's end gives B at 1 again. Only repeat all wraps, from 2 to 0 or from 0 to 2. Without an
// index, advance and goBack choose A at 0 in each mode, while the end of a track under repeat one
// gives nothing, as there is no item to repeat. Going back from index 7 gives nothing and leaves
// the 7 unclamped.
INSTANTIATE_TEST_SUITE_P(
    Table, QueueMoves,
    ::testing::Values(
        MoveCase{"advanceFromLastOff", Op::Advance, kABC, 2, Off, std::nullopt, 2},
        MoveCase{"advanceFromLastOne", Op::Advance, kABC, 2, One, std::nullopt, 2},
        MoveCase{"advanceFromLastAll", Op::Advance, kABC, 2, All, "A", 0},
        MoveCase{"advanceMiddle", Op::Advance, kABC, 0, Off, "B", 1},
        MoveCase{"advanceUnderOneSkips", Op::Advance, kABC, 1, One, "C", 2},
        MoveCase{"advanceNoIndexOff", Op::Advance, kABC, std::nullopt, Off, "A", 0},
        MoveCase{"advanceNoIndexAll", Op::Advance, kABC, std::nullopt, All, "A", 0},
        MoveCase{"advanceNoIndexOne", Op::Advance, kABC, std::nullopt, One, "A", 0},
        MoveCase{"advanceEmpty", Op::Advance, {}, std::nullopt, All, std::nullopt, std::nullopt},
        MoveCase{"goBackFromFirstOff", Op::GoBack, kABC, 0, Off, std::nullopt, 0},
        MoveCase{"goBackFromFirstOne", Op::GoBack, kABC, 0, One, std::nullopt, 0},
        MoveCase{"goBackFromFirstAll", Op::GoBack, kABC, 0, All, "C", 2},
        MoveCase{"goBackMiddle", Op::GoBack, kABC, 2, Off, "B", 1},
        MoveCase{"goBackNoIndexOff", Op::GoBack, kABC, std::nullopt, Off, "A", 0},
        MoveCase{"goBackNoIndexAll", Op::GoBack, kABC, std::nullopt, All, "A", 0},
        MoveCase{"goBackNoIndexOne", Op::GoBack, kABC, std::nullopt, One, "A", 0},
        MoveCase{"goBackIndexBeyondItems", Op::GoBack, kABC, 7, Off, std::nullopt, 7},
        MoveCase{"goBackEmpty", Op::GoBack, {}, std::nullopt, All, std::nullopt, std::nullopt},
        MoveCase{"afterEndOneRepeats", Op::AfterEnd, kABC, 1, One, "B", 1},
        MoveCase{"afterEndOneNoIndex", Op::AfterEnd, kABC, std::nullopt, One, std::nullopt, std::nullopt},
        MoveCase{"afterEndOffMiddle", Op::AfterEnd, kABC, 1, Off, "C", 2},
        MoveCase{"afterEndOffLast", Op::AfterEnd, kABC, 2, Off, std::nullopt, 2},
        MoveCase{"afterEndAllLast", Op::AfterEnd, kABC, 2, All, "A", 0},
        MoveCase{"afterEndEmpty", Op::AfterEnd, {}, std::nullopt, Off, std::nullopt, std::nullopt},
        MoveCase{"upcomingOne", Op::Upcoming, kABC, 1, One, "B", 1},
        MoveCase{"upcomingOneNoIndex", Op::Upcoming, kABC, std::nullopt, One, std::nullopt, std::nullopt},
        MoveCase{"upcomingOffLast", Op::Upcoming, kABC, 2, Off, std::nullopt, 2},
        MoveCase{"upcomingAllLast", Op::Upcoming, kABC, 2, All, "A", 2},
        MoveCase{"upcomingNoIndex", Op::Upcoming, kABC, std::nullopt, Off, "A", std::nullopt},
        MoveCase{"upcomingMiddle", Op::Upcoming, kABC, 0, Off, "B", 0},
        MoveCase{"upcomingEmpty", Op::Upcoming, {}, std::nullopt, All, std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

struct RemoveCase {
    const char* name;
    Index index;
    // Signed, so that a row can pass -1; a position outside the items must change nothing.
    qint64 removeAt;
    std::vector<QString> expectedItems;
    Index expectedIndex;
};

class QueueRemove : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(QueueRemove, KeepsTheIndexOnTheSameItem)
{
    const RemoveCase& c = GetParam();
    Queue queue = makeQueue({"A", "B", "C", "D"}, c.index, Off);
    queue.remove(c.removeAt);
    EXPECT_EQ(queue.items, c.expectedItems);
    EXPECT_EQ(queue.currentIndex, c.expectedIndex);
}

// The queue starts as A, B, C, D. Removing 0 with C current at 2 shifts the index to 1, still on
// C. Removing C itself leaves the index at 2, which now names its follower D. Removing D at 3 has
// no follower, so the index steps back to 2, on C.
INSTANTIATE_TEST_SUITE_P(
    Table, QueueRemove,
    ::testing::Values(
        RemoveCase{"beforeCurrent", 2, 0, {"B", "C", "D"}, 1},
        RemoveCase{"afterCurrent", 2, 3, {"A", "B", "C"}, 2},
        RemoveCase{"currentWithFollower", 2, 2, {"A", "B", "D"}, 2},
        RemoveCase{"currentLast", 3, 3, {"A", "B", "C"}, 2},
        RemoveCase{"noIndex", std::nullopt, 1, {"A", "C", "D"}, std::nullopt},
        RemoveCase{"negative", 2, -1, {"A", "B", "C", "D"}, 2},
        RemoveCase{"pastEnd", 2, 4, {"A", "B", "C", "D"}, 2}),
    [](const ::testing::TestParamInfo<RemoveCase>& info) { return std::string(info.param.name); });

// The index must be cleared here: a 0 left behind would point into an empty queue. Without a
// current item, current() gives a null pointer.
TEST(PlaybackQueue, RemovingTheOnlyItemLeavesNoIndex)
{
    Queue queue = makeQueue({"A"}, 0, All);
    queue.remove(0);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_FALSE(queue.currentIndex.has_value());
    EXPECT_EQ(queue.current(), nullptr);
}

TEST(PlaybackQueue, ShuffleMovesTheCurrentItemToTheFront)
{
    // Already in sorted order, so sorting the shuffled items must give this list back; a lost or
    // doubled item would show as a difference.
    const std::vector<QString> items{"A", "B", "C", "D", "E", "F"};
    // One round could pass by luck: a shuffle that ignored the current item would still put C in
    // front one time in six. Twenty such rounds in a row are practically impossible.
    for (int round = 0; round < 20; ++round) {
        Queue queue = makeQueue(items, 2, All);
        queue.shuffleKeepingCurrent();
        // C was at 2 and the index follows it to the front, so the same item stays current.
        EXPECT_EQ(queue.currentIndex, Index(0));
        EXPECT_EQ(queue.items.front(), "C");
        EXPECT_EQ(queue.repeatMode, All);
        std::vector<QString> sorted = queue.items;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, items);
    }
}

TEST(PlaybackQueue, ShuffleWithoutIndexKeepsNoIndexAndOneItemQueueIsUntouched)
{
    Queue single = makeQueue({"A"}, 0, Off);
    single.shuffleKeepingCurrent();
    EXPECT_EQ(single, makeQueue({"A"}, 0, Off));

    Queue queue = makeQueue({"A", "B", "C", "D"}, std::nullopt, Off);
    queue.shuffleKeepingCurrent();
    EXPECT_FALSE(queue.currentIndex.has_value());
    // Nothing is pinned to the front without an index, so the order is left open and only the
    // count is checked.
    EXPECT_EQ(queue.count(), 4);
}

TEST(PlaybackQueue, ShuffleReachesEveryOrderOfTheRest)
{
    // With the current item fixed in front, the other three items have 6 orders; a uniform
    // shuffle reaches all of them well within a few hundred rounds.
    std::set<std::vector<QString>> seen;
    // Stops as soon as all 6 orders have been seen. With a uniform shuffle, the chance that a
    // given order is still missing after 600 rounds is (5/6)^600, below 1 in 10^47.
    for (int round = 0; round < 600 && seen.size() < 6; ++round) {
        Queue queue = makeQueue({"A", "B", "C", "D"}, 3, Off);
        queue.shuffleKeepingCurrent();
        seen.insert(queue.items);
    }
    EXPECT_EQ(seen.size(), 6u);
}

TEST(RepeatMode, TextRoundTripAndCycle)
{
    for (RepeatMode mode : kAllRepeatModes)
        EXPECT_EQ(repeatModeFromText(repeatModeText(mode)), mode);
    // Text is matched with its case: this spelling gives no value, although the round trip above
    // succeeds for each mode.
    EXPECT_FALSE(repeatModeFromText("Off").has_value());
    EXPECT_FALSE(repeatModeFromText("").has_value());
    EXPECT_EQ(nextRepeatMode(RepeatMode::Off), RepeatMode::All);
    EXPECT_EQ(nextRepeatMode(RepeatMode::All), RepeatMode::One);
    EXPECT_EQ(nextRepeatMode(RepeatMode::One), RepeatMode::Off);
}

} // namespace
} // namespace varnel
