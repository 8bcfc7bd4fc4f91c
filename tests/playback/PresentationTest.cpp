/*
 * Checks the decisions behind the playback displays without building a widget: how a presentation
 * changes on an event, what the playback bar shows for a source and a presentation, and what the
 * status bar shows for a set of flags. The tests list inputs beside the expected results, so a
 * changed rule shows up as a changed row.
 */
#include "playback/PlaybackBarPresentation.h"
#include "playback/PlaybackPresentation.h"
#include "playback/StatusBarContent.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using P = PlaybackPresentation;
using E = PlaybackPresentation::Event;
using Src = NowPlayingHubCore::Source;

const P kInline = P::inlinePresentation();
const P kPopped = P::poppedOut();
// Full screen comes in two forms because it carries the place to go back to.
const P kFullInline = P::fullScreen(P::Return::Inline);
const P kFullPopped = P::fullScreen(P::Return::PoppedOut);

// Rows: current presentation; columns in event order: popOut, popIn, enterFullScreen,
// exitFullScreen, popoutWindowClosed, sessionClosed.
struct Row {
    P from;
    // Indexed like the events array in the test below, so a column moved in one must move in the
    // other.
    std::array<P, 6> to;
};

TEST(PlaybackPresentation, FollowsTheWholeTransitionTable)
{
    const std::array<E, 6> events{E::PopOut, E::PopIn, E::EnterFullScreen, E::ExitFullScreen, E::PopoutWindowClosed, E::SessionClosed};
    const std::vector<Row> table{
        {kInline, {kPopped, kInline, kFullInline, kInline, kInline, kInline}},
        {kPopped, {kPopped, kInline, kFullPopped, kPopped, kInline, kInline}},
        {kFullInline, {kFullInline, kFullInline, kFullInline, kInline, kInline, kInline}},
        {kFullPopped, {kFullPopped, kFullPopped, kFullPopped, kPopped, kInline, kInline}},
    };
    for (size_t r = 0; r < table.size(); ++r) {
        // 4 rows by 6 events make 24 cases. For example, kPopped on EnterFullScreen gives
        // kFullPopped and ExitFullScreen then gives kPopped again, but PopoutWindowClosed from
        // kFullPopped gives kInline.
        for (size_t e = 0; e < events.size(); ++e) {
            EXPECT_EQ(table[r].from.applying(events[e]), table[r].to[e]) << "row " << r << " event " << e;
        }
    }
}

TEST(PlaybackPresentation, FullScreenEqualityComparesTheReturnAndLabels)
{
    // Both are full screen and differ only in where they return to, which must be enough to make
    // them unequal.
    EXPECT_NE(kFullInline, kFullPopped);
    EXPECT_EQ(kInline.label(), "In app");
    EXPECT_EQ(kPopped.label(), "Popped out");
    EXPECT_EQ(kFullPopped.label(), "Full screen");
    EXPECT_TRUE(kInline.isInline());
    EXPECT_FALSE(kFullInline.isInline());
}

TEST(PlaybackBarPresentation, ShowsAThumbnailOnlyForVideo)
{
    EXPECT_EQ(decidePlaybackBar(Src::Video, kInline), PlaybackBarPresentation::Thumbnail);
    for (const P& p : {kPopped, kFullInline, kFullPopped})
        EXPECT_EQ(decidePlaybackBar(Src::Video, p), PlaybackBarPresentation::ThumbnailWithSeparateWindowChip);
    // kPopped would give a video the chip, so Plain here shows that the source outweighs the
    // presentation.
    for (Src s : {Src::None, Src::Local, Src::Radio})
        EXPECT_EQ(decidePlaybackBar(s, kPopped), PlaybackBarPresentation::Plain);
    EXPECT_TRUE(showsThumbnail(PlaybackBarPresentation::ThumbnailWithSeparateWindowChip));
    EXPECT_FALSE(showsThumbnail(PlaybackBarPresentation::Plain));
    EXPECT_TRUE(showsSeparateWindowChip(PlaybackBarPresentation::ThumbnailWithSeparateWindowChip));
    EXPECT_FALSE(showsSeparateWindowChip(PlaybackBarPresentation::Thumbnail));
}

struct StatusCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    StatusBarInputs inputs;
    StatusBarContent expected;
};

class StatusBar : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusBar, Decides)
{
    // The rows below fix an order of precedence: preparing wins, then anything playing (music or
    // another source) gives Transport, then a resumable video gives Resume unless secure is set,
    // then a title gives Transport, and Idle is left. A paused track with a resumable video thus
    // gives Resume, or Transport when secure.
    EXPECT_EQ(decideStatusBar(GetParam().inputs), GetParam().expected);
}

// Fields: preparing, playing, otherSource, hasTitle, secure, hasResume.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusBar,
    ::testing::Values(
        StatusCase{"radioPlaysOverResumableVideo", {false, false, true, true, false, true}, StatusBarContent::Transport},
        StatusCase{"nothingLoadedResumable", {false, false, false, false, false, true}, StatusBarContent::Resume},
        StatusCase{"nothingLoadedResumableSecure", {false, false, false, false, true, true}, StatusBarContent::Idle},
        StatusCase{"musicLoadedResumableSecure", {false, false, false, true, true, true}, StatusBarContent::Transport},
        StatusCase{"musicLoadedResumableNotSecure", {false, false, false, true, false, true}, StatusBarContent::Resume},
        StatusCase{"preparingWhileRadioPlays", {true, false, true, true, false, false}, StatusBarContent::Preparing},
        StatusCase{"preparingWhileMusicPlays", {true, true, false, true, false, true}, StatusBarContent::Preparing},
        StatusCase{"pausedWithTrack", {false, false, false, true, false, false}, StatusBarContent::Transport},
        StatusCase{"playingBeatsResume", {false, true, false, true, false, true}, StatusBarContent::Transport},
        StatusCase{"nothing", {false, false, false, false, false, false}, StatusBarContent::Idle}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace varnel
