#pragma once

#include <QSize>

class QWidget;

namespace varnel {

// The main window's size: 1200 × 780 at first where its screen's usable area holds that with the
// window's frame, less where it doesn't, and never below 980 × 640 (a screen smaller than that
// gets the minimum). Both count the menu bar, which sits inside the window: the shell under it
// gives what the menu bar takes out of its page, which scrolls, and keeps its status bar whole.
// Main thread.
class MainWindowSize {
public:
    static constexpr QSize kFirstSize{1200, 780};
    static constexpr QSize kMinimumSize{980, 640};

    // Sets the minimum and the first size of a main window not yet shown, and fits it again
    // when it first appears, when its frame is known.
    static void applyFirst(QWidget& window);
};

} // namespace varnel
