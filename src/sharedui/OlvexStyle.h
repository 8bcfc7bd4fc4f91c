#pragma once

// The application style: Fusion, with the check boxes, radio buttons and focus frames of
// stock widgets drawn in the kit's colours (Fusion's own outlines vanish on the dark
// palette). Main thread.

#include <QProxyStyle>

namespace olvex {

class OlvexStyle : public QProxyStyle {
public:
    OlvexStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace olvex
