#pragma once

#include "sharedui/OlvexEasedValue.h"

class QAbstractButton;
class QPainter;

namespace varnel {

// The one press look of the transport's buttons: the label shrinks to 0.92 about its centre
// while pressed, easing out over 0.1 s; under reduce motion it neither shrinks nor animates.
// No background, border, hover or focus look. It also gives its button the transport's common
// set-up: a pointing cursor, no keyboard focus, a fixed size. Kept as a member of its button,
// so it lives exactly as long as the button's connections to it. Main thread.
class TransportButtonPress {
public:
    static constexpr double kPressedScale = 0.92;
    static constexpr int kEaseMs = 100;

    explicit TransportButtonPress(QAbstractButton* button);
    // Follows the button's down state; called when the button is pressed and released.
    void update();
    // Scales the painter about the button's centre by the current press amount.
    void apply(QPainter& painter) const;
    double scale() const;

private:
    QAbstractButton* m_button;
    olvex::OlvexEasedValue m_press;
};

} // namespace varnel
