#pragma once

// The kit's card for grouped controls (the group-box style): a headline title over the
// caller's content on a raised surface with a hairline border and a soft shadow. The
// shadow is drawn inside the widget's margins (kShadowMargins). Main thread.

#include <QMargins>
#include <QWidget>

class QLabel;
class QPainter;
class QVBoxLayout;

namespace olvex {

class OlvexCard : public QWidget {
public:
    static constexpr QMargins kShadowMargins{14, 7, 14, 21};
    static constexpr double kPadding = 12;
    static constexpr double kSpacing = 10;

    explicit OlvexCard(const QString& title = {}, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    // Add the card's controls here.
    QVBoxLayout* contentLayout() const { return m_content; }
    // The card's own rounded rectangle, inside the shadow margins.
    QRectF cardRect() const;

    // Paints a kit card into `card` (its shadow falls outside, within kShadowMargins): the
    // soft shadow, the surface with its raised highlight and the hairline border, in the
    // appearance of `drawnIn`. Every card-like surface of the kit is painted by this.
    static void paintCard(QPainter& painter, const QRectF& card, const QWidget* drawnIn);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QVBoxLayout* m_content;
};

} // namespace olvex
