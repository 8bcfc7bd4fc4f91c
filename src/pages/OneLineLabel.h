#pragma once

#include <QLabel>

namespace varnel {

// A plain text on one line: where the line is too short for it, it ends in "…" and the
// tooltip shows it whole. text() stays the whole text. Main thread.
class OneLineLabel final : public QLabel {
    Q_OBJECT
public:
    explicit OneLineLabel(QWidget* parent = nullptr);

    // Shows `text`, cut to the line's width where it is longer.
    void setLine(const QString& text);
    // The text as painted at the present width.
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshToolTip();
};

} // namespace varnel
