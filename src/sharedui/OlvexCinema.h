#pragma once

// Constants of the kit's cinema look: a dark, gold-accented style drawn in fixed colours
// that are the same in the light and the dark appearance. Main thread (fonts).

#include "sharedui/OlvexFonts.h"

#include <QColor>

namespace olvex {

namespace OlvexCinema {
QColor hairline();      // white at 0.08: outlines of tiles and of the flash line
QColor secondaryText(); // white at 0.72: secondary text, inactive rows, neutral pills
QColor track();         // white at 0.2: the empty track of the thick progress bar
} // namespace OlvexCinema

namespace OlvexDisplayFont {
QFont hero();      // 46, semibold, serif
QFont statValue(); // 30, semibold, serif, tabular digits
QFont section();   // 15, semibold, serif
QFont title();     // 24, semibold
QFont subtitle();  // 17.5
QFont row();       // 15.5
QFont serif(double sizePx);
QFont plain(double sizePx);
} // namespace OlvexDisplayFont

} // namespace olvex
