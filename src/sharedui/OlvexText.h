#pragma once

// Line breaking for the kit's painted texts (always plain text). Main thread.

#include <QFont>
#include <QStringList>

namespace olvex {

// `text` broken at word boundaries (or anywhere in an over-long word) to fit `width`.
QStringList wrapLines(const QString& text, const QFont& font, double width);
// At most `maxLines` lines; the last one kept ends with "…" when the text goes on.
QStringList elideToLines(const QString& text, const QFont& font, double width, int maxLines);

} // namespace olvex

namespace olvex {
// A tooltip that shows `text` literally: Qt would render text that looks like HTML as rich
// text, so such text is escaped.
QString plainToolTip(const QString& text);
} // namespace olvex
