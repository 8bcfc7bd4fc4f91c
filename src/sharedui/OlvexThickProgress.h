#pragma once

// The cinema look's 9 px progress bar: a gold gradient capsule over a faint track. The
// fraction is clamped to 0…1 when set; a NaN fraction draws an empty track and reads
// "0 percent". Main thread.

#include <QWidget>

namespace olvex {

class OlvexThickProgress : public QWidget {
public:
    static constexpr int kHeight = 9;

    explicit OlvexThickProgress(double value = 0, QWidget* parent = nullptr);
    void setValue(double value);
    double value() const { return m_value; }
    // The accessible value: "<whole percent> percent", halves rounded away from zero.
    QString percentText() const;
    static QString percentText(double value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value = 0;
};

} // namespace olvex
