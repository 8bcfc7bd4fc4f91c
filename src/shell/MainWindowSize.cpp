/*
 * Sets the minimum first, then leaves the first size to the fitting helper.
 */
#include "shell/MainWindowSize.h"

#include "sharedui/OlvexWindowFit.h"

#include <QWidget>

namespace varnel {

void MainWindowSize::applyFirst(QWidget& window)
{
    window.setMinimumSize(kMinimumSize);
    olvex::fitWindowToScreenWhenShown(window, kFirstSize);
}

} // namespace varnel
