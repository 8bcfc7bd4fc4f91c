#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace olvex {

// Keeps top-level windows within the usable area of their screen (the screen less its panels),
// so no part of a window, its frame included, is placed past the screen's edge.

// `frame` shrunk to the size of `available` where it is larger, never below `minimumFrame`
// (which wins on a screen too small for it), and moved into `available` where it sticks out;
// what doesn't fit even so starts at the area's top-left corner. Pure.
QRect fittedFrame(const QRect& frame, const QRect& available, const QSize& minimumFrame = QSize());

// The frame the window manager puts around the top-level `window` as Qt knows it now (none
// before the window is first shown). Main thread.
QMargins frameMargins(const QWidget& window);

// Sizes the top-level `window` to `content` (its present size when empty) as far as its screen's
// usable area holds it with its frame, never below the window's minimum size. A window that has
// a place (shown or moved) is also moved inside; a new one is left for the window manager to
// place. A maximised, full-screen or minimised window (or one without a screen) is only resized
// to `content`. Main thread.
void fitWindowToScreen(QWidget& window, QSize content = QSize());

// fitWindowToScreen() now, and once more when the window first appears on screen: only then is
// the frame the window manager puts around it known. Main thread.
void fitWindowToScreenWhenShown(QWidget& window, QSize content);

} // namespace olvex
