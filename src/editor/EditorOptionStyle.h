#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace varnel {

// The text styles of the options panel's cards.
namespace EditorOptionStyle {

// An explanation under a card's rows: 11 regular, secondary colour, wrapping.
QLabel* caption(const QString& text, QWidget* parent);
// Times, sizes and levels: 10.5 regular with digits of one width.
QLabel* figures(const QColor& color, QWidget* parent);
// Notices and advice: 11 regular in the warning colour, wrapping.
QLabel* warning(QWidget* parent);

} // namespace EditorOptionStyle
} // namespace varnel
