/*
 * Checks the functions that turn video window input into decisions; they take plain values and
 * return a result, so no window or event is needed. Key handling is a chain: keyCodeOf turns a
 * scan code and a Qt key into a KeyCode or nothing, modifiersOf reduces Qt's modifiers, and
 * keyDecision weighs both against text focus and full screen. Clicks, wheel steps, hiding the
 * controls, closing the popout, percentage text and play mode parsing are checked separately, with
 * no state shared between tests.
 */
#include "video/PopoutCloseDecision.h"
#include "video/SignedPercent.h"
#include "video/VideoKeyMonitor.h"
#include "video/VideoPlayMode.h"

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::VideoKeyMonitor;
using Kind = Decision::Kind;

namespace {

TEST(SignedPercent, RoundsHalvesAwayFromZeroAndSignsTheText)
{
    // The sign is chosen after rounding: -0.4 becomes a bare "0" with no minus, while -0.5 rounds
    // away from zero to "-1%". Zero also drops the percent sign.
    const std::pair<double, const char*> cases[] = {{0, "0"},       {0.4, "0"},   {-0.4, "0"},      {12.5, "+13%"},
                                                    {-0.5, "-1%"},  {100, "+100%"}, {-37.6, "-38%"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(signedPercent(value), QString::fromUtf8(text)) << value;
}

TEST(PopoutCloseDecision, FollowsTheFirstMatchingRule)
{
    const auto inlineP = PlaybackPresentation::inlinePresentation();
    const auto popped = PlaybackPresentation::poppedOut();
    const auto full = PlaybackPresentation::fullScreen(PlaybackPresentation::Return::PoppedOut);
    // A true third argument has to be tested first: either of the other two arguments would
    // otherwise lead to leaving full screen.
    EXPECT_EQ(decidePopoutClose(true, full, true), PopoutCloseDecision::Ignore);
    // The first argument alone forces the full screen exit, even though the presentation still
    // reads popped out.
    EXPECT_EQ(decidePopoutClose(true, popped, false), PopoutCloseDecision::ExitFullScreenThenClose);
    EXPECT_EQ(decidePopoutClose(false, inlineP, false), PopoutCloseDecision::Ignore);
    EXPECT_EQ(decidePopoutClose(false, popped, false), PopoutCloseDecision::CloseNow);
    EXPECT_EQ(decidePopoutClose(false, full, false), PopoutCloseDecision::ExitFullScreenThenClose);
}

struct KeyCase {
    const char* name;
    // Empty for a key that has no KeyCode; keyDecision must answer none for it.
    std::optional<quint16> code;
    EventModifiers modifiers;
    bool textFocus;
    bool fullScreen;
    Decision expected;
};

class KeyDecisionTable : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecisionTable, Decides)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(keyDecision(c.code, c.modifiers, c.textFocus, c.fullScreen), c.expected);
}

// Escape acts in full screen and does nothing inline. The modifier rows reuse keys that act when
// pressed alone, so the modifier is what blocks them. The TextFocus row also sets full screen,
// which shows that typing wins there too.
const KeyCase kKeyCases[] = {
    {"F", KeyCode::F, {}, false, false, Decision::of(Kind::ToggleFullScreen)},
    {"Return", KeyCode::Return, {}, false, false, Decision::of(Kind::ToggleFullScreen)},
    {"Space", KeyCode::Space, {}, false, false, Decision::of(Kind::TogglePlayPause)},
    {"N", KeyCode::N, {}, false, false, Decision::of(Kind::Next)},
    {"P", KeyCode::P, {}, false, false, Decision::of(Kind::Previous)},
    {"Left", KeyCode::Left, {}, false, false, Decision::seek(-10)},
    {"Right", KeyCode::Right, {}, false, false, Decision::seek(10)},
    {"EscapeInline", KeyCode::Escape, {}, false, false, Decision::none()},
    {"EscapeFullScreen", KeyCode::Escape, {}, false, true, Decision::of(Kind::ExitFullScreen)},
    {"OtherKey", quint16(0), {}, false, false, Decision::none()},
    {"UnnamedKey", std::nullopt, {}, false, false, Decision::none()},
    {"ControlF", KeyCode::F, EventModifier::Control, false, false, Decision::none()},
    {"AltSpace", KeyCode::Space, EventModifier::Alt, false, false, Decision::none()},
    {"MetaArrow", KeyCode::Left, EventModifier::Meta, false, false, Decision::none()},
    {"TextFocus", KeyCode::Space, {}, true, true, Decision::none()},
};

// GoogleTest builds the test names from these strings, so each has to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, KeyDecisionTable, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST(KeyCodes, MapScanCodesFirstAndQtKeysWithoutThem)
{
    EXPECT_EQ(keyCodeOf(41, Qt::Key_A), KeyCode::F); // an F key on a layout where it types something else
    // A known scan code is enough by itself; the Qt key is 0 here.
    EXPECT_EQ(keyCodeOf(65, 0), KeyCode::Space);
    EXPECT_EQ(keyCodeOf(9, 0), KeyCode::Escape);
    EXPECT_EQ(keyCodeOf(113, 0), KeyCode::Left);
    EXPECT_EQ(keyCodeOf(38, Qt::Key_F), std::nullopt); // a scan code we know is not F
    // Scan code 0 means there is none to go by, so the Qt key decides.
    EXPECT_EQ(keyCodeOf(0, Qt::Key_F), KeyCode::F);
    EXPECT_EQ(keyCodeOf(0, Qt::Key_Return), KeyCode::Return);
    EXPECT_EQ(keyCodeOf(0, Qt::Key_Enter), std::nullopt); // the keypad's Enter is not Return
    EXPECT_EQ(keyCodeOf(0, Qt::Key_Right), KeyCode::Right);
    EXPECT_EQ(keyCodeOf(0, Qt::Key_Q), std::nullopt);
}

TEST(KeyCodes, ShiftIsNotAModifier)
{
    // Shift and the keypad flag are both dropped, leaving an empty set that converts to false.
    EXPECT_FALSE(modifiersOf(Qt::ShiftModifier | Qt::KeypadModifier));
    EXPECT_EQ(modifiersOf(Qt::ControlModifier | Qt::ShiftModifier), EventModifiers(EventModifier::Control));
    EXPECT_EQ(keyDecision(keyCodeOf(0, Qt::Key_F), modifiersOf(Qt::ShiftModifier), false, false),
              Decision::of(Kind::ToggleFullScreen));
}

TEST(ClickAndWheel, DecideByCountPlaceAndFocus)
{
    // The count must be exactly 2. If 3 matched as well, a triple click would toggle full screen
    // twice.
    EXPECT_EQ(doubleClickDecision(2, true, false, false), Decision::of(Kind::ToggleFullScreen));
    EXPECT_EQ(doubleClickDecision(1, true, false, false), Decision::none());
    EXPECT_EQ(doubleClickDecision(3, true, false, false), Decision::none());
    EXPECT_EQ(doubleClickDecision(2, false, false, false), Decision::none());
    EXPECT_EQ(doubleClickDecision(2, true, true, false), Decision::none());
    EXPECT_EQ(doubleClickDecision(2, true, false, true), Decision::none());

    // The wheel delta is divided by 100 to get the volume change: -3 gives -0.03 and 10 gives 0.1.
    EXPECT_EQ(scrollDecision(true, false, -3), Decision::adjustVolume(-0.03));
    EXPECT_EQ(scrollDecision(true, false, 10), Decision::adjustVolume(0.1));
    EXPECT_EQ(scrollDecision(true, false, 0), Decision::none());
    EXPECT_EQ(scrollDecision(false, false, 10), Decision::none());
    EXPECT_EQ(scrollDecision(true, true, 10), Decision::none());

    // The first delta wins when it is set, so 7 is used as is and 120 is ignored. Otherwise the
    // second is divided by 120, Qt's value for one step of a common wheel: -240 gives -2.
    EXPECT_EQ(verticalWheelDelta(QPoint(0, 7), QPoint(0, 120)), 7);
    EXPECT_EQ(verticalWheelDelta(QPoint(), QPoint(0, -240)), -2);
}

TEST(AutoHide, KeepsControlsOnlyWhilePointerIsInsideTheFrame)
{
    // The frame spans x 10 to 110 and y 20 to 70. Its top left corner counts as inside and its
    // bottom right corner as outside, unlike QRectF::contains, which accepts both edges.
    const QRectF frame(10, 20, 100, 50);
    EXPECT_FALSE(AutoHide::shouldHide(QPointF(10, 20), frame));
    EXPECT_TRUE(AutoHide::shouldHide(QPointF(110, 70), frame));
    EXPECT_FALSE(AutoHide::shouldHide(QPointF(50, 40), frame));
    EXPECT_TRUE(AutoHide::shouldHide(std::nullopt, frame));
    // A frame without width holds no point, not even its own corner.
    EXPECT_TRUE(AutoHide::shouldHide(QPointF(10, 20), QRectF(10, 20, 0, 50)));
    EXPECT_TRUE(AutoHide::shouldHide(QPointF(0, 0), QRectF()));
}

TEST(VideoPlayMode, RoundTripsOnlyExactRawValues)
{
    for (VideoPlayMode mode : {VideoPlayMode::Single, VideoPlayMode::Continuous, VideoPlayMode::Shuffle})
        EXPECT_EQ(videoPlayModeFromRaw(rawValue(mode)), mode);
    // Matching is case sensitive, and an unknown string gives no mode instead of a default one.
    EXPECT_EQ(videoPlayModeFromRaw(QStringLiteral("Single")), std::nullopt);
    EXPECT_EQ(videoPlayModeFromRaw(QString()), std::nullopt);
}

} // namespace
