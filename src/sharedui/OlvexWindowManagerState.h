#pragma once

#include <Qt>

class QWidget;

namespace olvex {

// The axes along which the window manager holds the top-level `window` maximised: both for a
// maximised window, one for a window maximised horizontally or vertically alone. Qt reports a
// one-axis maximise as no state at all, so on X11 the window's _NET_WM_STATE (what the window
// manager set) is read; elsewhere (Wayland, a window not yet made) Qt's window state is all
// there is. Main thread.
Qt::Orientations maximisedAxes(const QWidget& window);

} // namespace olvex
