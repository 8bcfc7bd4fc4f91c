#pragma once

class QApplication;

namespace varnel {

// The dark Fusion look the whole application starts with.
void applyStartupTheme(QApplication& app);

} // namespace varnel
