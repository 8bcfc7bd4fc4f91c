#pragma once

// Line breaking for the kit's painted texts (always plain text). Main thread.

#include <QColor>
#include <QFont>
#include <QStringList>

class QLabel;
class QWidget;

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

// A label that shows `text` literally (never as rich text) in `font` and `color`.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
// Sets a label's text colour; it holds inside buttons too, whose labels would otherwise
// take the button's text colour.
void setTextColor(QLabel* label, const QColor& color);
} // namespace olvex
