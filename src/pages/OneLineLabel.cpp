/*
 * Paints a label cut to its width while text() keeps the whole string. A new text and a new width
 * can both change whether the line is cut, so setLine() and resizeEvent() each end in
 * refreshToolTip().
 */
#include "pages/OneLineLabel.h"

#include "sharedui/OlvexText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace varnel {

OneLineLabel::OneLineLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void OneLineLabel::setLine(const QString& text)
{
    if (text == this->text())
        return;
    setText(text);
    refreshToolTip();
}

QString OneLineLabel::shownText() const
{
    return QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize OneLineLabel::minimumSizeHint() const
{
    // Any width down to the ellipsis alone: the line gives way, its height stays.
    const QSize whole = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    // The smaller width wins, so a text narrower than the ellipsis keeps its own minimum.
    return {std::min(whole.width(), QFontMetrics(font()).horizontalAdvance(QStringLiteral("…")) + margins.left() + margins.right()),
            whole.height()};
}

void OneLineLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    // Drawn through the style with the elided text, because QLabel's own painting would clip a
    // long line without an ellipsis.
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText());
}

void OneLineLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refreshToolTip();
}

void OneLineLabel::refreshToolTip()
{
    const QString tip = isElided() ? olvex::plainToolTip(text()) : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}

} // namespace varnel
