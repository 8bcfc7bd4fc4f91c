/*
 * Makes the rule from a frame of fixed thickness that shows nothing but its filled background.
 */
#include "sharedui/OlvexDivider.h"

#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QFrame>

namespace olvex {

QFrame* olvexDivider(Qt::Orientation orientation, double opacity, QWidget* parent)
{
    auto* line = new QFrame(parent);
    if (orientation == Qt::Vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    // Without this the frame would not paint the palette colour set below.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, withOpacity(OlvexTheme::border(parent), opacity));
    line->setPalette(palette);
    return line;
}

} // namespace olvex
