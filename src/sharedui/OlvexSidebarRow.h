#pragma once

// A row button of the cinema sidebar. Selected: a gold gradient fill and a 0.75 px gold
// outline; otherwise a faint white wash only while pressed. With a symbol the row shows
// the label style (gold or grey symbol in a 22 px column, 15.5 px title, white and
// semibold when selected); with no symbol the title is plain row text. Main thread.

#include <QAbstractButton>

namespace olvex {

class OlvexSidebarRow : public QAbstractButton {
public:
    OlvexSidebarRow(const QString& title, const QString& systemImage = {}, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QFont titleFont() const;

    QString m_systemImage;
    bool m_selected = false;
};

} // namespace olvex
