/*
 * Makes the styled labels used on the options panel's cards, each owned by the parent passed in.
 * Theme colours are read from that parent once, at creation.
 */
#include "editor/EditorOptionStyle.h"

#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QLabel>

namespace varnel::EditorOptionStyle {

QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* label = olvex::plainLabel(text, olvex::olvexFont(11), olvex::OlvexTheme::textSecondary(parent), parent);
    label->setWordWrap(true);
    return label;
}

QLabel* figures(const QColor& color, QWidget* parent)
{
    // Starts empty for the caller to fill; digits of equal width keep a changing number from
    // shifting sideways.
    return olvex::plainLabel({}, olvex::withTabularDigits(olvex::olvexFont(10.5)), color, parent);
}

QLabel* warning(QWidget* parent)
{
    QLabel* label = olvex::plainLabel({}, olvex::olvexFont(11), olvex::OlvexTheme::warning(parent), parent);
    label->setWordWrap(true);
    return label;
}

} // namespace varnel::EditorOptionStyle
