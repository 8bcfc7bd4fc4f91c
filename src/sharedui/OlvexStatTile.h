#pragma once

// The cinema look's stat tile: a gold symbol, a large serif figure with tabular digits and
// a caption, on a raised rounded panel with a hairline outline. Main thread.

#include <QWidget>

namespace olvex {

class OlvexStatTile : public QWidget {
public:
    OlvexStatTile(const QString& systemImage, const QString& value, const QString& label, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const { return m_value; }
    // Where the caption starts, from the top (it does not move as the figure changes).
    double labelTop() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemImage;
    QString m_value;
    QString m_label;
};

} // namespace olvex
