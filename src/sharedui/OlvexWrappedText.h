#pragma once

#include <QLabel>
#include <QStringList>

namespace olvex {

// A status or failure text that is read whole: plain text wrapped over the lines it needs
// (at word boundaries, inside an over-long word where it must), never wider than its maximum
// width, asking its layout for the height of those lines at the width it gets. A word-wrapped
// QLabel laid out with an alignment is given its guessed width and one line's height, which
// cuts the text; this one tells its layout the same width it then uses.
//
// Where the space it is given stays too short (a card of fixed size, a window smaller than the
// text needs), the last line that fits ends in "…" and the tooltip shows the whole text.
// The lines follow the label's alignment. Main thread.
class OlvexWrappedText : public QLabel {
    Q_OBJECT
public:
    explicit OlvexWrappedText(QWidget* parent = nullptr);

    // The lines as painted at the present size.
    QStringList shownLines() const;
    // Whether the text is cut short at the present size.
    bool isElided() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The text's lines broken for `width` of text (its line breaks kept).
    QStringList linesFor(double width) const;
    // The room for text across at a widget width of `width`.
    double textWidthFor(int width) const;
    int lineSpacing() const;
};

} // namespace olvex
