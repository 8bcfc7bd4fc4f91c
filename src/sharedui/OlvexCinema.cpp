/*
 * Builds colours and fonts from fixed numbers on each call, with no widget to take an appearance
 * from.
 */
#include "sharedui/OlvexCinema.h"

namespace olvex {

namespace OlvexCinema {
QColor hairline() { return QColor::fromRgbF(1, 1, 1, 0.08f); }
QColor secondaryText() { return QColor::fromRgbF(1, 1, 1, 0.72f); }
QColor track() { return QColor::fromRgbF(1, 1, 1, 0.2f); }
} // namespace OlvexCinema

namespace OlvexDisplayFont {
QFont hero() { return serif(46); }
// Tabular digits share one width, so a number that changes does not shift its neighbours.
QFont statValue() { return withTabularDigits(serif(30)); }
QFont section() { return serif(15); }
QFont title() { return olvexFont(24, QFont::DemiBold); }
QFont subtitle() { return plain(17.5); }
QFont row() { return plain(15.5); }
// Sizes are in pixels, and the semibold weight is fixed here for its callers.
QFont serif(double sizePx) { return olvexFont(sizePx, QFont::DemiBold, OlvexFontDesign::serif); }
QFont plain(double sizePx) { return olvexFont(sizePx, QFont::Normal); }
} // namespace OlvexDisplayFont

} // namespace olvex
