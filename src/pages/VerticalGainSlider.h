#pragma once

#include <QWidget>

namespace varnel {

// One equaliser band's vertical slider, painted: a faint track, a zero mark at half height,
// an accent bar from the middle to the gain and a white knob. A press or a move sets the gain
// under the pointer (top = upper bound, snapped to 0.5 dB steps); a double click sets 0.
// The slider holds the shown value; the owner stores edits and sets the value back.
// Main thread.
class VerticalGainSlider : public QWidget {
    Q_OBJECT
public:
    explicit VerticalGainSlider(double lower = -12, double upper = 12, QWidget* parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);

    // The value for a pointer at `y` (from the top) in a slider `height` high: above the top
    // is the upper bound, below the bottom the lower one; 2v rounded half away from zero, halved.
    static double valueAt(double y, double height, double lower, double upper);

    QSize sizeHint() const override { return {24, 120}; }

signals:
    // On every press, move and double click, also when the value stays the same.
    void valueEdited(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void editAt(double y);

    double m_lower;
    double m_upper;
    double m_value = 0;
};

} // namespace varnel
