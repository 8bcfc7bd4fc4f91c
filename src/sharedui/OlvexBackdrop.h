#pragma once

// The kit backdrop painted behind pages and sheets: a diagonal background gradient with a
// glow of the signature accent near the top-right corner and an accent glow near the
// bottom-left. OlvexBackdrop is a plain container whose children draw over it. Main thread.

#include <QWidget>

namespace olvex {

class OlvexBackdrop : public QWidget {
public:
    explicit OlvexBackdrop(QWidget* parent = nullptr);
    // Paints the backdrop's three layers into `rect` in the appearance of `drawnIn`; the
    // signature's glow is the one in force now.
    static void paint(QPainter& painter, const QRectF& rect, const QWidget* drawnIn);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The main window's background: the background colour of its appearance, opaque.
namespace OlvexWindowBackground {
void install(QWidget* window);
}

} // namespace olvex
