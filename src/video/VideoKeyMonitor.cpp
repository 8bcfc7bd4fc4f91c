/*
 * Turns raw key, double-click and wheel input over the picture into a Decision, and a Decision
 * into a session call. A key press is first reduced to a table code and a set of modifiers; the
 * deciding functions then work on plain values and touch neither widgets nor the session. The text
 * focus is read separately and handed in as a flag, and carryOut is the step that drives the
 * session.
 */
#include "video/VideoKeyMonitor.h"

#include "video/VideoControlsSession.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace varnel::VideoKeyMonitor {

std::optional<quint16> keyCodeOf(quint32 nativeScanCode, int qtKey)
{
    // X11 key codes (evdev + 8) of the table's keys.
    switch (nativeScanCode) {
    // The evdev number plus eight: F is 33 there, so 41 here, and Escape is 1, so 9.
    case 41: return KeyCode::F;
    case 36: return KeyCode::Return;
    case 65: return KeyCode::Space;
    case 57: return KeyCode::N;
    case 33: return KeyCode::P;
    case 9: return KeyCode::Escape;
    case 113: return KeyCode::Left;
    case 114: return KeyCode::Right;
    default: break;
    }
    // A real scan code outside the table ends the search. Falling through to the Qt key would let
    // another position count as F on a layout that puts the letter there.
    if (nativeScanCode != 0)
        return std::nullopt;
    switch (qtKey) {
    case Qt::Key_F: return KeyCode::F;
    case Qt::Key_Return: return KeyCode::Return; // the keypad's Enter is another key
    case Qt::Key_Space: return KeyCode::Space;
    case Qt::Key_N: return KeyCode::N;
    case Qt::Key_P: return KeyCode::P;
    case Qt::Key_Escape: return KeyCode::Escape;
    case Qt::Key_Left: return KeyCode::Left;
    case Qt::Key_Right: return KeyCode::Right;
    default: return std::nullopt;
    }
}

EventModifiers modifiersOf(Qt::KeyboardModifiers modifiers)
{
    EventModifiers result;
    result.setFlag(EventModifier::Control, modifiers.testFlag(Qt::ControlModifier));
    result.setFlag(EventModifier::Alt, modifiers.testFlag(Qt::AltModifier));
    result.setFlag(EventModifier::Meta, modifiers.testFlag(Qt::MetaModifier));
    return result;
}

double verticalWheelDelta(QPoint pixelDelta, QPoint angleDelta)
{
    // isNull needs both axes to be zero, so a purely sideways pixel scroll returns 0 here and
    // never reaches the angle. In notches, an angle of 120 gives 1.0 and -60 gives -0.5.
    if (!pixelDelta.isNull())
        return pixelDelta.y();
    return angleDelta.y() / 120.0;
}

Decision keyDecision(std::optional<quint16> keyCode, EventModifiers modifiers, bool textHasFocus, bool isFullScreen)
{
    using Kind = Decision::Kind;
    // Has to come before the switch, which dereferences the optional.
    if (modifiers || textHasFocus || !keyCode)
        return Decision::none();
    switch (*keyCode) {
    case KeyCode::F:
    case KeyCode::Return: return Decision::of(Kind::ToggleFullScreen);
    case KeyCode::Space: return Decision::of(Kind::TogglePlayPause);
    case KeyCode::N: return Decision::of(Kind::Next);
    case KeyCode::P: return Decision::of(Kind::Previous);
    // Outside full screen Escape stays undecided, so the caller can pass the key on.
    case KeyCode::Escape: return isFullScreen ? Decision::of(Kind::ExitFullScreen) : Decision::none();
    case KeyCode::Left: return Decision::seek(-10);
    case KeyCode::Right: return Decision::seek(10);
    default: return Decision::none();
    }
}

Decision doubleClickDecision(int clickCount, bool insidePicture, bool overControls, bool textHasFocus)
{
    if (clickCount == 2 && insidePicture && !overControls && !textHasFocus)
        return Decision::of(Decision::Kind::ToggleFullScreen);
    return Decision::none();
}

Decision scrollDecision(bool insidePicture, bool textHasFocus, double verticalDelta)
{
    // One wheel notch (1.0) becomes a step of 0.01, fifteen pixels a step of 0.15.
    if (insidePicture && !textHasFocus && verticalDelta != 0)
        return Decision::adjustVolume(verticalDelta * 0.01);
    return Decision::none();
}

namespace AutoHide {

bool shouldHide(std::optional<QPointF> pointer, const QRectF& frame)
{
    if (!pointer || frame.isNull() || frame.width() <= 0 || frame.height() <= 0)
        return true;
    // Written out because QRectF::contains also accepts the right and bottom edges: in a frame
    // from 0 with width 100, x = 0 is inside and x = 100 is not.
    const bool inside = pointer->x() >= frame.left() && pointer->x() < frame.left() + frame.width()
        && pointer->y() >= frame.top() && pointer->y() < frame.top() + frame.height();
    return !inside;
}

} // namespace AutoHide

bool textInputHasFocus()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)
        || qobject_cast<QAbstractSpinBox*>(focus))
        return true;
    // An editable combo box holds the focus itself on behalf of its inner line edit, so the line
    // edit test above misses it.
    auto* combo = qobject_cast<QComboBox*>(focus);
    return combo && combo->isEditable();
}

void carryOut(const Decision& decision, VideoControlsSession& session)
{
    using Kind = Decision::Kind;
    switch (decision.kind) {
    case Kind::None: break;
    case Kind::Seek: session.seek(decision.amount); break;
    case Kind::AdjustVolume:
        session.setVideoVolume(session.videoVolume() + double(static_cast<float>(decision.amount)));
        break;
    // Leaving shares the toggle, which is right only because keyDecision gives ExitFullScreen
    // solely while the picture is full screen.
    case Kind::ToggleFullScreen:
    case Kind::ExitFullScreen: session.toggleFullScreen(); break;
    case Kind::TogglePlayPause: session.togglePlayPause(); break;
    case Kind::Next: session.next(); break;
    case Kind::Previous: session.previous(); break;
    }
}

} // namespace varnel::VideoKeyMonitor
