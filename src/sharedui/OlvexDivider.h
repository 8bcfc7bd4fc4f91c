#pragma once

// A one-pixel rule in the theme's border colour. Main thread.

#include <Qt>

class QFrame;
class QWidget;

namespace olvex {

// A horizontal rule is 1 px high, a vertical one 1 px wide; `opacity` (0…1) scales the
// border colour's alpha.
QFrame* olvexDivider(Qt::Orientation orientation, double opacity, QWidget* parent);

} // namespace olvex
