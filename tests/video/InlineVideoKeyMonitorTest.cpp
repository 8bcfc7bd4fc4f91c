/*
 * Sends keys, double clicks and wheel turns to real widgets and checks which calls an
 * InlineVideoKeyMonitor makes on a fake session. The fixture gives the monitor a session, a hub, a
 * hit test for the controls and the picture; a competing Space shortcut on the window shows
 * whether a key was consumed or went on. Tests change the presentation, the active source, the
 * focus or the window around the picture, then compare the recorded calls. The calls pile up in
 * the session, so a test that wants a fresh list clears it first.
 */
#include "FakeControlsSession.h"

#include "playback/FakeTransportSource.h"
#include "playback/NowPlayingHub.h"
#include "video/HoverRevealedControls.h"
#include "video/InlineVideoKeyMonitor.h"

#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace varnel {
namespace {

using Source = NowPlayingHubCore::Source;
using test::FakeControlsSession;
using test::FakeTransportSource;

// A main window with a text field above a 400 × 300 picture whose controls are one button;
// the monitor drives a fake session and reads a real hub, where the video is active.
class InlineVideoKeyMonitorTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto* column = new QVBoxLayout(&window);
        field = new QLineEdit;
        column->addWidget(field);
        controls = new QPushButton(QStringLiteral("controls"));
        controls->setFixedSize(100, 30);
        controls->setFocusPolicy(Qt::NoFocus);
        picture = new HoverRevealedControls(new QWidget, controls);
        picture->setFixedSize(400, 300);
        column->addWidget(picture);
        // The hit test asks the picture at the time of the event, so it follows the controls as
        // they show and hide.
        monitor = new InlineVideoKeyMonitor(
            session, hub, [this](const QPointF& point) { return picture->controlsHitTest(point); }, picture);
        // Bound to the same key as play/pause on purpose: the counter rises only if the monitor
        // let Space through.
        space = new QShortcut(Qt::Key_Space, &window);
        QObject::connect(space, &QShortcut::activated, [this] { ++spaceShortcuts; });
        hub.claim(Source::Video);
        window.show();
        window.activateWindow();
        // Shortcuts and key focus need an active window. A fatal failure here in SetUp also keeps
        // the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Takes the focus away from the text field, which could otherwise hold it after activation
        // and receive the keys as text.
        window.setFocus();
    }

    void wheel(QWidget* target, QPointF at, int angle)
    {
        // The angle is in eighths of a degree, so 120 is one notch of a usual wheel. The pixel
        // delta stays empty, which leaves the angle as the only measure of the turn.
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
    // Where the controls are, in the picture's coordinates.
    QPoint onControls() const { return controls->geometry().center(); }

    // The session, the sources and the hub are declared before the window, so the widgets are
    // destroyed while these still exist. The hub keeps to the same order: its three sources come
    // first.
    FakeControlsSession session;
    FakeTransportSource local{"local"}, radio{"radio"}, video{"video"};
    NowPlayingHub hub{&local, &radio, &video};
    QWidget window;
    QLineEdit* field = nullptr;
    QPushButton* controls = nullptr;
    HoverRevealedControls* picture = nullptr;
    InlineVideoKeyMonitor* monitor = nullptr;
    QShortcut* space = nullptr;
    int spaceShortcuts = 0;
};

TEST_F(InlineVideoKeyMonitorTest, ActsOnlyWhileTheInlineVideoIsTheActiveSource)
{
    struct Case {
        PlaybackPresentation presentation;
        Source source;
        bool acts;
    };
    // Each row but the first changes one thing, the presentation or the source, so a failure tells
    // which condition was missed.
    const Case cases[] = {
        {PlaybackPresentation::inlinePresentation(), Source::Video, true},
        {PlaybackPresentation::poppedOut(), Source::Video, false},
        {PlaybackPresentation::fullScreen(PlaybackPresentation::Return::Inline), Source::Video, false},
        {PlaybackPresentation::inlinePresentation(), Source::Local, false},
        {PlaybackPresentation::inlinePresentation(), Source::Radio, false},
        {PlaybackPresentation::inlinePresentation(), Source::None, false},
    };
    for (const Case& c : cases) {
        session.presentationValue = c.presentation;
        hub.claim(c.source);
        session.calls.clear();
        spaceShortcuts = 0;
        QTest::keyClick(&window, Qt::Key_Space);
        // A simulated double click also delivers plain presses and releases; the single
        // toggleFullScreen expected below shows that those do nothing by themselves.
        QTest::mouseDClick(picture->picture(), Qt::LeftButton, {}, QPoint(50, 50));
        wheel(picture->picture(), QPointF(50, 50), 120);
        if (c.acts) {
            // One notch adds 0.01 to a volume of 1, hence 1.01. The fake keeps its volume between
            // cases, so a second acting row would have to expect 1.02.
            EXPECT_EQ(session.calls, (QStringList{"togglePlayPause", "toggleFullScreen", "setVideoVolume 1.01"}));
            EXPECT_EQ(spaceShortcuts, 0); // consumed before the shortcut
        } else {
            EXPECT_EQ(session.calls, QStringList{}) << int(c.presentation.kind()) << " " << int(c.source);
            EXPECT_EQ(spaceShortcuts, 1); // the key went on to the shortcut
        }
    }
}

TEST_F(InlineVideoKeyMonitorTest, KeysActUnlessModifiedOrTypedIntoAField)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* call; // nullptr: the key passes
    };
    // Shift is let through, while Control and Alt leave the key to others. Return acts but Enter,
    // the key on the number pad, doesn't.
    const Case cases[] = {
        {Qt::Key_F, Qt::NoModifier, "toggleFullScreen"},
        {Qt::Key_F, Qt::ShiftModifier, "toggleFullScreen"},
        {Qt::Key_Return, Qt::NoModifier, "toggleFullScreen"},
        {Qt::Key_N, Qt::NoModifier, "next"},
        {Qt::Key_P, Qt::NoModifier, "previous"},
        {Qt::Key_Left, Qt::NoModifier, "seek -10"},
        {Qt::Key_Right, Qt::NoModifier, "seek 10"},
        {Qt::Key_F, Qt::ControlModifier, nullptr},
        {Qt::Key_Space, Qt::AltModifier, nullptr},
        {Qt::Key_Left, Qt::ControlModifier, nullptr},
        {Qt::Key_Escape, Qt::NoModifier, nullptr},
        {Qt::Key_Enter, Qt::NoModifier, nullptr},
        {Qt::Key_Q, Qt::NoModifier, nullptr},
    };
    for (const Case& c : cases) {
        session.calls.clear();
        QTest::keyClick(&window, c.key, c.modifiers);
        EXPECT_EQ(session.calls, c.call ? QStringList{QString::fromUtf8(c.call)} : QStringList{})
            << QKeySequence(c.key | c.modifiers).toString().toStdString();
    }

    field->setFocus();
    session.calls.clear();
    QTest::keyClick(field, Qt::Key_Space);
    QTest::keyClick(field, Qt::Key_F);
    EXPECT_EQ(session.calls, QStringList{});
    // Both characters arrive in the order typed, so neither the monitor nor the Space shortcut
    // took one from the field.
    EXPECT_EQ(field->text(), QStringLiteral(" f"));
    // While the field has focus a double click on the picture does nothing either.
    QTest::mouseDClick(picture->picture(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(session.calls, QStringList{});
}

TEST_F(InlineVideoKeyMonitorTest, DoubleClicksGoFullScreenExceptOnVisibleControls)
{
    picture->setHideDelay(20);
    // Has to come while the controls are still showing, so it is sent before the event loop gets
    // time to run the short hide delay.
    QTest::mouseDClick(controls, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(session.calls, QStringList{}); // the visible controls keep their clicks

    QSignalSpy visibility(picture, &HoverRevealedControls::controlsVisibleChanged);
    // If the controls are hidden already, no further signal would come and the wait would run out,
    // so it is skipped then.
    ASSERT_TRUE(picture->controlsVisible() ? visibility.wait(5000) : true);
    ASSERT_FALSE(picture->controlsVisible());
    // Where the hidden controls were, the click reaches the picture.
    QTest::mouseDClick(picture->picture(), Qt::LeftButton, {}, onControls());
    EXPECT_EQ(session.calls, QStringList{"toggleFullScreen"});

    session.calls.clear();
    QTest::mouseDClick(field, Qt::LeftButton, {}, QPoint(5, 5)); // outside the picture
    EXPECT_EQ(session.calls, QStringList{});
}

TEST_F(InlineVideoKeyMonitorTest, WheelInsideThePictureChangesTheVolumeAndOutsidePasses)
{
    // A turn of -360 is -3 notches of 0.01, so the volume goes from 1 to 0.97 in one call, not
    // three.
    wheel(picture->picture(), QPointF(10, 10), -360); // three notches down
    ASSERT_EQ(session.calls.size(), 1);
    EXPECT_NEAR(session.volume, 0.97, 1e-6);
    wheel(controls, QPointF(5, 5), 120); // over the controls too
    EXPECT_NEAR(session.volume, 0.98, 1e-6);
    wheel(field, QPointF(5, 5), 120);
    // A turn of zero makes no call, and neither does the one over the field: the count stays at
    // the two from above.
    wheel(picture->picture(), QPointF(10, 10), 0);
    EXPECT_EQ(session.calls.size(), 2);
}

TEST_F(InlineVideoKeyMonitorTest, OtherWindowsAndMovesBetweenWindows)
{
    QWidget settings;
    auto* settingsField = new QPushButton(QStringLiteral("settings"), &settings);
    settingsField->setFocusPolicy(Qt::StrongFocus);
    settings.show();
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    // The video is still inline and active here; the key is ignored because it goes to a window
    // that doesn't hold the picture.
    QTest::keyClick(&settings, Qt::Key_N);
    wheel(settingsField, QPointF(5, 5), 120);
    EXPECT_EQ(session.calls, QStringList{});

    // The picture moves into the other window: only that window's keys act, once each.
    auto* column = new QVBoxLayout(&settings);
    column->addWidget(picture);
    // Qt hides a widget when it gets a new parent, so the picture has to be shown again after the
    // move.
    picture->show();
    QTest::keyClick(&settings, Qt::Key_N);
    EXPECT_EQ(session.calls, QStringList{"next"});
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_N);
    // The list wasn't cleared since the last check, so a single entry means the old window added
    // nothing.
    EXPECT_EQ(session.calls, QStringList{"next"});
}

} // namespace
} // namespace varnel
