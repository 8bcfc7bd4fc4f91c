#pragma once

// A framed panel for utility views that stacks controls 12 px apart on a faint chrome fill
// outlined in the application's accent, and that accent itself ("OlvexAccent"). Main thread.

#include <QColor>
#include <QWidget>

class QVBoxLayout;

namespace olvex {

// The application's own accent for utility views; the kit's accent until the application
// supplies one.
namespace OlvexAssetColor {
QColor olvexAccent(const QWidget* drawnIn = nullptr);
void setOlvexAccent(const QColor& color);
} // namespace OlvexAssetColor

class UtilityControlsCard : public QWidget {
public:
    explicit UtilityControlsCard(QWidget* parent = nullptr);
    // Add the card's controls here.
    QVBoxLayout* contentLayout() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_content;
};

} // namespace olvex
