#pragma once

#include <QSize>

class QWidget;

namespace varnel {

// The main window's size: 1200 × 780 at first where its screen's usable area holds that with the
// window's frame, less where it doesn't, and never below the 980 × 640 the pages need (a screen
// smaller than that gets the minimum). Main thread.
class MainWindowSize {
public:
    static constexpr QSize kFirstSize{1200, 780};
    static constexpr QSize kMinimumSize{980, 640};

    // Sets the minimum and the first size of a main window not yet shown, and fits it again
    // when it first appears, when its frame is known.
    static void applyFirst(QWidget& window);
};

} // namespace varnel
