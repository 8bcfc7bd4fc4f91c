#pragma once

// Page containers: the kit backdrop behind a caller's page, either scrolling vertically
// in a column capped to a width at the leading side, or fixed at a minimum size. The
// accent is the page's tint (palette highlight and link). Main thread.

#include "sharedui/OlvexBackdrop.h"

#include <QMargins>

class QScrollArea;

namespace olvex {

class OlvexScrollPage : public OlvexBackdrop {
public:
    // Takes ownership of `content`. It is padded by `innerPadding` and capped at
    // `maxWidth`, then padded by `outerPadding`, aligned top-leading.
    OlvexScrollPage(QWidget* content, double maxWidth, QWidget* parent = nullptr, double innerPadding = 16,
                    double outerPadding = 0);
    QWidget* content() const { return m_content; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    QWidget* m_content;
    QScrollArea* m_scroll;
};

class OlvexFixedPage : public OlvexBackdrop {
public:
    // Takes ownership of `content`, padded by 16 in a box of at least the given size.
    OlvexFixedPage(QWidget* content, double minWidth, double minHeight, QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }

private:
    QWidget* m_content;
};

// Gives every QGroupBox inside `container` (those there when it is called) the kit's card
// look, painted as OlvexCard paints: shadow, surface with its raised highlight, hairline
// border; the headline title sits above the card.
namespace OlvexCardStyle {
// Around the card inside the group box: the title above, the shadow's room on the others.
inline constexpr QMargins kMargins{14, 26, 14, 21};
void applyTo(QWidget* container);
QString styleSheet(const QWidget* drawnIn);
// Where the card of `groupBox` is painted, in its own coordinates.
QRectF cardRect(const QWidget& groupBox);
} // namespace OlvexCardStyle

// Tints `widget` with the accent: palette highlight and link.
void applyAccentTint(QWidget* widget, const QColor& accent);

} // namespace olvex
