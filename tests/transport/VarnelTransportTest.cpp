/*
 * Drives a transport bar with mouse, slider and key input and checks what reaches the fake sources
 * behind it. A test builds a bar over the fixture's hub, claims a source or sets a fake's fields,
 * and then compares the fakes' command lists or the bar's widgets with what is expected. A claim
 * takes effect at once, whereas a field changed on the source already active reaches the bar
 * through announce. Shuffle and repeat take another path: the bar is handed the harness's player
 * for them. Sources count in seconds and the seek slider in milliseconds, so expected values
 * differ by a factor of 1000.
 */
#include "transport/VarnelTransport.h"

#include "playback/PlayerFixture.h"
#include "transport/PlayPauseButton.h"
#include "transport/TransportNavButton.h"
#include "transport/VarnelSeekBar.h"
#include "sharedui/OlvexTheme.h"

#include <QLineEdit>
#include <QShortcut>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>

namespace varnel {
namespace {

using Source = NowPlayingHubCore::Source;
using test::FakeTransportSource;

// A real hub over three fake sources; the player (for shuffle and repeat) is a real one on
// the null output.
class TransportTest : public ::testing::Test {
protected:
    // The local source's times are set before a bar exists, so a new bar reads 1:00 of 5:00
    // without an announcement.
    void SetUp() override
    {
        harness = std::make_unique<test::PlayerHarness>(dir.path());
        harness->start();
        local.duration = 300;
        local.position = 60;
    }
    // The width of 400 gives clicks placed by widget geometry something to aim at. The bar comes
    // back hidden, and a test shows it when visibility or input matters. It is built on the
    // fixture's hub and player, so it must be gone before they are; a local in the test body is.
    std::unique_ptr<VarnelTransport> make(VarnelTransportSize size)
    {
        auto bar = std::make_unique<VarnelTransport>(size, hub, harness->player());
        bar->resize(400, bar->sizeHint().height());
        return bar;
    }
    // The hub re-publishes a source's change one turn of the loop later.
    void announce(FakeTransportSource& source)
    {
        source.announce();
        QCoreApplication::processEvents();
    }

    // Stands before the harness, so it is destroyed after it and the player's directory outlives
    // the player.
    test::TempDir dir;
    std::unique_ptr<test::PlayerHarness> harness;
    FakeTransportSource local{"local"};
    FakeTransportSource radio{"radio"};
    FakeTransportSource video{"video"};
    // Takes the addresses of the three fakes, so it stands after them: built last, destroyed
    // first.
    NowPlayingHub hub{&local, &radio, &video};
};

// One row of the table below: a size, the source claimed, and what the bar must then offer.
struct ArrangementCase {
    const char* name;
    VarnelTransportSize size;
    Source source;
    // Whether the two buttons can be seen, which is not the capability of the same name: for
    // StripMusic this is false while the capability is true.
    bool showsShuffleRepeat;
    bool hasSeekBar;
    // Read only where hasSeekBar is true; the strip rows merely fill it in.
    bool seekEnabled;
    bool hasVolume;
    bool hasSpace;
};

class TransportArrangement : public TransportTest, public ::testing::WithParamInterface<ArrangementCase> {};

// The source decides the capabilities, the size decides which controls exist, and a control shows
// where both agree. With nothing claimed the transport buttons stay enabled, but shuffle and
// repeat are hidden.
TEST_P(TransportArrangement, ShowsTheControlsOfItsSizeForTheActiveSource)
{
    const ArrangementCase& c = GetParam();
    // The radio rows rest on these two: the seek slider and the previous button must be disabled
    // there. Set before the bar is built, they need no announcement.
    radio.seekable = false;
    radio.hasPrevious = false;
    auto bar = make(c.size);
    // A child of a hidden widget is never visible, so the visibility checks below need the bar on
    // screen.
    bar->show();
    hub.claim(c.source);

    const TransportCapabilities caps = bar->capabilities();
    EXPECT_EQ(caps.showsShuffleRepeat, c.source == Source::Local);
    EXPECT_EQ(bar->previousButton()->isEnabled(), c.source != Source::Radio);
    EXPECT_TRUE(bar->nextButton()->isEnabled());
    // A size may have no such button at all, so the pointer is tested first; a missing button and
    // a hidden one count the same.
    EXPECT_EQ(bar->shuffleButton() && bar->shuffleButton()->isVisible(), c.showsShuffleRepeat);
    EXPECT_EQ(bar->repeatButton() && bar->repeatButton()->isVisible(), c.showsShuffleRepeat);
    // Asserted, not expected: a wrong null would be dereferenced just below.
    ASSERT_EQ(bar->seekBar() != nullptr, c.hasSeekBar);
    if (c.hasSeekBar) {
        EXPECT_EQ(bar->seekBar()->slider()->isEnabled(), c.seekEnabled);
    }
    ASSERT_EQ(bar->volumeSlider() != nullptr, c.hasVolume);
    EXPECT_EQ(bar->spaceShortcut() != nullptr, c.hasSpace);
    EXPECT_EQ(bar->playPauseButton()->glows(), c.size == VarnelTransportSize::Page);
    if (c.size == VarnelTransportSize::Overlay) {
        // The fixed width belongs to the widget around the slider, not to the slider itself.
        EXPECT_EQ(bar->volumeSlider()->parentWidget()->width(), VarnelTransport::kOverlayVolumeWidth);
    }
}

// The lambda names each case after its `name` field, so names must be unique and hold only
// letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    Sizes, TransportArrangement,
    ::testing::Values(ArrangementCase{"PageNothingClaimed", VarnelTransportSize::Page, Source::None, false, true, true, true, true},
                      ArrangementCase{"PageMusic", VarnelTransportSize::Page, Source::Local, true, true, true, true, true},
                      ArrangementCase{"PageRadio", VarnelTransportSize::Page, Source::Radio, false, true, false, true, true},
                      ArrangementCase{"PageVideo", VarnelTransportSize::Page, Source::Video, false, true, true, true, true},
                      ArrangementCase{"StripMusic", VarnelTransportSize::Strip, Source::Local, false, false, false, false, false},
                      ArrangementCase{"StripRadio", VarnelTransportSize::Strip, Source::Radio, false, false, false, false, false},
                      ArrangementCase{"OverlayMusic", VarnelTransportSize::Overlay, Source::Local, false, true, true, true, false},
                      ArrangementCase{"OverlayRadio", VarnelTransportSize::Overlay, Source::Radio, false, true, false, true, false}),
    [](const ::testing::TestParamInfo<ArrangementCase>& info) { return std::string(info.param.name); });

// One bar serves all three clicks. The first comes before any claim and goes to the local source.
// Each list ending with exactly one entry shows that a later click does not also reach the source
// active before.
TEST_F(TransportTest, ButtonsActOnTheSourceActiveAtTheMomentOfTheClick)
{
    auto bar = make(VarnelTransportSize::Strip);
    bar->show();
    QTest::mouseClick(bar->playPauseButton(), Qt::LeftButton);
    hub.claim(Source::Radio);
    QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
    hub.claim(Source::Video);
    QTest::mouseClick(bar->previousButton(), Qt::LeftButton);
    EXPECT_EQ(local.commands, QStringList{"local:toggle"});
    EXPECT_EQ(radio.commands, QStringList{"radio:next"});
    EXPECT_EQ(video.commands, QStringList{"video:previous"});

    EXPECT_EQ(bar->playPauseButton()->symbol(), QStringLiteral("play.fill"));
    EXPECT_EQ(bar->playPauseButton()->toolTip(), QStringLiteral("Play"));
    video.playing = true;
    announce(video);
    EXPECT_EQ(bar->playPauseButton()->symbol(), QStringLiteral("pause.fill"));
    EXPECT_EQ(bar->playPauseButton()->accessibleName(), QStringLiteral("Pause"));
}

// Works the slider through its own calls, so no pixel positions are involved. Position 150'000
// must read 2:30 and be sent as 150 seconds.
TEST_F(TransportTest, ADragSeeksOnceOnReleaseAndTheElapsedTimeFollowsTheThumb)
{
    auto bar = make(VarnelTransportSize::Page);
    bar->show();
    VarnelSeekBar* seek = bar->seekBar();
    EXPECT_EQ(seek->elapsedText(), QStringLiteral("1:00"));
    EXPECT_EQ(seek->totalText(), QStringLiteral("5:00"));

    seek->slider()->setSliderDown(true);
    EXPECT_TRUE(seek->isScrubbing());
    EXPECT_EQ(seek->scrubValue(), 60.0);
    // Ten positions from 60 s to 150 s, none of which may send a seek; the list is still empty
    // when checked below.
    for (int ms = 60'000; ms <= 150'000; ms += 10'000)
        seek->slider()->setSliderPosition(ms);
    // The source moving on does not move the thumb while it is held.
    local.position = 61;
    // Had this update moved the thumb, the elapsed time would read 1:01 instead of 2:30.
    announce(local);
    EXPECT_EQ(seek->elapsedText(), QStringLiteral("2:30"));
    EXPECT_TRUE(local.commands.isEmpty());

    seek->slider()->setSliderDown(false);
    EXPECT_EQ(local.commands, QStringList{"local:seek 150"});
    EXPECT_FALSE(seek->isScrubbing());
}

// Here a mouse event picks the point: three quarters of 300 s is 225 s. The tolerance of 20 s
// leaves room for how the style lays out groove and handle.
TEST_F(TransportTest, AClickOnTheGrooveSeeksOnceToTheClickedPoint)
{
    auto bar = make(VarnelTransportSize::Overlay);
    bar->show();
    QSlider* slider = bar->seekBar()->slider();
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
    ASSERT_EQ(local.commands.size(), 1);
    ASSERT_TRUE(local.commands.first().startsWith(QStringLiteral("local:seek ")));
    // Skips the 11 characters of "local:seek " to leave the number.
    const double target = local.commands.first().mid(11).toDouble();
    EXPECT_NEAR(target, 225, 20);
}

// The held thumb keeps its time, not its share of the range: half of 300 s stays 150 s when the
// new source lasts 600 s, and does not become 300 s.
TEST_F(TransportTest, ASourceSwitchDuringADragSeeksTheSourceActiveAtRelease)
{
    auto bar = make(VarnelTransportSize::Page);
    bar->show();
    QSlider* slider = bar->seekBar()->slider();
    slider->setSliderDown(true);
    slider->setSliderPosition(150'000);
    video.duration = 600;
    hub.claim(Source::Video);
    slider->setSliderDown(false);
    EXPECT_TRUE(local.commands.isEmpty());
    EXPECT_EQ(video.commands, QStringList{"video:seek 150"});
}

TEST_F(TransportTest, SliderRangeAndMarkersFollowTheDuration)
{
    auto bar = make(VarnelTransportSize::Page);
    bar->show();
    bar->setMarkers({30, 65});
    VarnelSeekBar* seek = bar->seekBar();
    EXPECT_TRUE(seek->showsMarkers());
    EXPECT_EQ(seek->slider()->maximum(), 300'000);

    // 0.4 s would be a range of 400, but the slider's maximum is expected to stop at 1000, while
    // the position still maps directly: 0.2 s is 200. The markers count as shown although both lie
    // past this end.
    local.duration = 0.4;
    local.position = 0.2;
    announce(local);
    EXPECT_EQ(seek->slider()->maximum(), 1000);
    EXPECT_EQ(seek->slider()->value(), 200);
    EXPECT_TRUE(seek->showsMarkers());

    // With no duration and a position that is not a number, everything must fall back to zero and
    // the markers must go.
    local.duration = 0;
    local.position = std::numeric_limits<double>::quiet_NaN();
    announce(local);
    EXPECT_FALSE(seek->showsMarkers());
    EXPECT_EQ(seek->slider()->value(), 0);
    EXPECT_EQ(seek->totalText(), QStringLiteral("0:00"));

    // The overlay never marks.
    auto overlay = make(VarnelTransportSize::Overlay);
    overlay->setMarkers({30});
    // A usable duration again, so the missing markers come from the size and not from the zero
    // duration above.
    local.duration = 300;
    announce(local);
    EXPECT_FALSE(overlay->seekBar()->showsMarkers());
}

// The pointer goes 80 pixels past each end, and the volume is compared exactly, so a value just
// short of 0 or 1 fails.
TEST_F(TransportTest, DraggingTheVolumePastEitherEndSetsExactlyZeroOrOne)
{
    auto bar = make(VarnelTransportSize::Page);
    bar->show();
    QSlider* volume = bar->volumeSlider();
    EXPECT_EQ(volume->value(), 500);
    const QPoint centre = volume->rect().center();
    QTest::mousePress(volume, Qt::LeftButton, {}, centre);
    QTest::mouseMove(volume, QPoint(volume->width() + 80, centre.y()));
    EXPECT_EQ(local.volumeValue, 1.0);
    QTest::mouseMove(volume, QPoint(-80, centre.y()));
    EXPECT_EQ(local.volumeValue, 0.0);
    QTest::mouseRelease(volume, Qt::LeftButton, {}, QPoint(-80, centre.y()));
    EXPECT_EQ(local.volumeValue, 0.0);

    // Each source keeps its own volume; a boost above 1 stands at the right end.
    video.volumeValue = 1.4;
    hub.claim(Source::Video);
    EXPECT_EQ(volume->value(), volume->maximum());
}

// Repeat starts off, and three clicks bring it back there. Off and all share the symbol "repeat",
// so only the tint tells them apart.
TEST_F(TransportTest, RepeatCyclesThroughAllOneAndOffWithItsGlyphTintAndTooltip)
{
    auto bar = make(VarnelTransportSize::Page);
    bar->show();
    // The page bar shows shuffle and repeat only with the local source claimed.
    hub.claim(Source::Local);
    TransportNavButton* repeat = bar->repeatButton();
    EXPECT_EQ(repeat->symbol(), QStringLiteral("repeat"));
    EXPECT_FALSE(repeat->tint().isValid());

    struct Step {
        const char* symbol;
        bool accent;
        const char* tip;
    };
    for (const Step& step : {Step{"repeat", true, "Repeat: all"}, Step{"repeat.1", true, "Repeat: one track"},
                             Step{"repeat", false, "Repeat: off"}}) {
        QTest::mouseClick(repeat, Qt::LeftButton);
        EXPECT_EQ(repeat->symbol(), QString::fromLatin1(step.symbol));
        EXPECT_EQ(repeat->tint().isValid(), step.accent);
        EXPECT_EQ(repeat->toolTip(), QString::fromLatin1(step.tip));
    }
    // The accessible name stays the same in all three modes; the tooltip carries the mode.
    EXPECT_EQ(repeat->accessibleName(), QStringLiteral("Repeat"));
}

// Playing starts at index 3 of six tracks. After the shuffle that track must be at index 0 with
// all six still queued; the order of the other five is not checked.
TEST_F(TransportTest, ShuffleKeepsTheCurrentTrackFirst)
{
    std::vector<Track> tracks;
    for (int index = 0; index < 6; ++index)
        tracks.push_back(test::makeTrack(QStringLiteral("/music/%1.mp3").arg(index), QStringLiteral("T%1").arg(index)));
    PlayerModel& player = harness->player();
    player.play(tracks, 3);
    auto bar = make(VarnelTransportSize::Page);
    bar->show();
    hub.claim(Source::Local);
    QTest::mouseClick(bar->shuffleButton(), Qt::LeftButton);
    EXPECT_EQ(player.queue().currentIndex, 0);
    EXPECT_EQ(player.queue().items.front().id, QStringLiteral("/music/3.mp3"));
    EXPECT_EQ(player.queue().count(), 6);
}

TEST_F(TransportTest, PressedButtonsShrinkUnlessMotionIsReduced)
{
    // Hidden buttons take their pressed look at once, without easing.
    auto bar = make(VarnelTransportSize::Page);
    TransportNavButton* next = bar->nextButton();
    // setDown changes the button's state without emitting pressed, so the signal is sent by hand
    // after it. The release below works the same way.
    next->setDown(true);
    emit next->pressed();
    EXPECT_DOUBLE_EQ(next->pressScale(), 0.92);
    next->setDown(false);
    emit next->released();
    EXPECT_DOUBLE_EQ(next->pressScale(), 1.0);

    // This setting is shared by the whole process, so it is put back at the end. The check between
    // must not be an ASSERT, which would return early and leave it on for later tests.
    olvex::OlvexMotion::setReduceMotion(true);
    next->setDown(true);
    emit next->pressed();
    EXPECT_DOUBLE_EQ(next->pressScale(), 1.0);
    olvex::OlvexMotion::setReduceMotion(false);
}

TEST_F(TransportTest, SpaceTogglesOnlyWhileAPageSizeBarShowsAndNotInATextField)
{
    // Owns the field and both bars as children, and goes before the fixture's hub and player.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    column->addWidget(field);
    auto* bar = new VarnelTransport(VarnelTransportSize::Page, hub, harness->player(), &window);
    column->addWidget(bar);
    // A second bar in the same window: if it had a Space shortcut too, Qt would find the key
    // ambiguous and the toggle below would not come.
    auto* strip = new VarnelTransport(VarnelTransportSize::Strip, hub, harness->player(), &window);
    column->addWidget(strip);
    window.show();
    window.activateWindow();
    // Window shortcuts fire only in the active window, so nothing below means anything without
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(local.commands, QStringList{"local:toggle"});

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(field->text(), QStringLiteral(" "));
    EXPECT_EQ(local.commands.size(), 1);

    // Takes the focus off the field first; otherwise the field could swallow the key and hide a
    // shortcut that still works on a hidden bar.
    field->clearFocus();
    bar->hide();
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(local.commands.size(), 1);
}

} // namespace
} // namespace varnel
