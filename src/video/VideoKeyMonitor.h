#pragma once

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QtGlobal>

#include <optional>

namespace varnel {

class VideoControlsSession;

// How keys, double clicks and wheel turns over the video picture map to actions: pure
// decisions on plain values, and the one way both picture monitors (inline and the separate
// window) read the text focus and carry a decision out. Main thread.
namespace VideoKeyMonitor {

// The keys that make a key press "modified": Ctrl, Alt and Meta (Shift does not count).
enum class EventModifier { Control = 1, Alt = 2, Meta = 4 };
Q_DECLARE_FLAGS(EventModifiers, EventModifier)

struct Decision {
    enum class Kind { None, Seek, AdjustVolume, ToggleFullScreen, ExitFullScreen, TogglePlayPause, Next, Previous };
    Kind kind = Kind::None;
    double amount = 0; // seconds for Seek, volume step for AdjustVolume, else 0

    static Decision none() { return {}; }
    static Decision seek(double seconds) { return {Kind::Seek, seconds}; }
    static Decision adjustVolume(double step) { return {Kind::AdjustVolume, step}; }
    static Decision of(Kind kind) { return {kind, 0}; }

    friend bool operator==(const Decision&, const Decision&) = default;
};

// Key codes of the decision table (hardware positions of the original keyboard layout).
namespace KeyCode {
inline constexpr quint16 F = 3;
inline constexpr quint16 Return = 36;
inline constexpr quint16 Space = 49;
inline constexpr quint16 N = 45;
inline constexpr quint16 P = 35;
inline constexpr quint16 Escape = 53;
inline constexpr quint16 Left = 123;
inline constexpr quint16 Right = 124;
} // namespace KeyCode

// The table's key code of a Qt key press: from the X11/evdev scan code when there is one (the
// same key position whatever the layout), else from the Qt key (offscreen, Wayland without
// scan codes). nullopt for keys the table doesn't name.
std::optional<quint16> keyCodeOf(quint32 nativeScanCode, int qtKey);
// Ctrl, Alt and Meta of Qt's modifiers.
EventModifiers modifiersOf(Qt::KeyboardModifiers modifiers);
// The wheel's vertical step: pixels when the device reports them, else notches (120ths).
double verticalWheelDelta(QPoint pixelDelta, QPoint angleDelta);

// Modified keys and keys typed into a text input decide nothing; Escape leaves full screen
// only while the picture is full screen.
Decision keyDecision(std::optional<quint16> keyCode, EventModifiers modifiers, bool textHasFocus, bool isFullScreen);
// A double click (exactly) inside the picture, not on the controls, without text focus.
Decision doubleClickDecision(int clickCount, bool insidePicture, bool overControls, bool textHasFocus);
// A non-zero vertical delta inside the picture without text focus changes the volume by
// delta × 0.01.
Decision scrollDecision(bool insidePicture, bool textHasFocus, double verticalDelta);

// A text input has keyboard focus: a line edit, text edit, spin box or editable combo box.
bool textInputHasFocus();
// Drives the session as `decision` says; a volume step goes through single precision first,
// as the wheel reports it, and the session keeps the sum within its range.
void carryOut(const Decision& decision, VideoControlsSession& session);

namespace AutoHide {
// True unless the pointer lies within a non-empty controls frame (top-left edges inside,
// bottom-right edges outside).
bool shouldHide(std::optional<QPointF> pointer, const QRectF& controlsFrame);
} // namespace AutoHide

} // namespace VideoKeyMonitor

} // namespace varnel

Q_DECLARE_OPERATORS_FOR_FLAGS(varnel::VideoKeyMonitor::EventModifiers)
