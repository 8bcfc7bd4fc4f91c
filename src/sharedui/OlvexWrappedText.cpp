/*
 * Breaks the text into lines itself and paints them one by one at the font's line spacing, leaving
 * QLabel to hold the text, font and alignment. The size hints and the test for cut text count
 * lines through the same wrapping helper, while painting takes lines already shortened to the
 * present box. Margins are taken off before wrapping and added back to the reported sizes, so
 * measuring and painting must keep using the same width and spacing.
 */
#include "sharedui/OlvexWrappedText.h"

#include "sharedui/OlvexText.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace olvex {

OlvexWrappedText::OlvexWrappedText(QWidget* parent)
    : QLabel(parent)
{
    // Text that looks like markup is shown as typed, in keeping with the raw string that is
    // measured and painted here.
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList OlvexWrappedText::linesFor(double width) const
{
    if (text().isEmpty())
        return {};
    // QTextLayout breaks lines at a line separator, not at "\n".
    QString laidOut = text();
    laidOut.replace(u'\n', QChar::LineSeparator);
    return wrapLines(laidOut, font(), width);
}

double OlvexWrappedText::textWidthFor(int width) const
{
    const QMargins margins = contentsMargins();
    // A width past the maximum counts as the maximum: 500 with a maximum of 300 and margins of 10
    // each side leaves 280. The floor of 1 keeps the wrapping width positive when the margins use
    // up everything.
    return std::max(1.0, double(std::min(width, maximumWidth()) - margins.left() - margins.right()));
}

int OlvexWrappedText::lineSpacing() const
{
    return QFontMetrics(font()).lineSpacing();
}

int OlvexWrappedText::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Empty text has no lines but still counts as one, so the label keeps a line's height.
    const qsizetype lines = std::max<qsizetype>(1, linesFor(textWidthFor(width)).size());
    return int(lines) * lineSpacing() + margins.top() + margins.bottom();
}

QSize OlvexWrappedText::sizeHint() const
{
    // As wide as the longest line unbroken (a pixel spare for rounding), at most the maximum.
    const QFontMetricsF metrics(font());
    double natural = 0;
    // At so large a width, practically only the text's own line breaks divide it.
    for (const QString& line : linesFor(1e6))
        natural = std::max(natural, metrics.horizontalAdvance(line));
    const QMargins margins = contentsMargins();
    const int across = margins.left() + margins.right();
    // A longest line of 120.3 px without margins asks for 121 + 1 = 122 px, unless the maximum is
    // smaller.
    const int width = std::min(int(std::ceil(natural)) + 1 + across, maximumWidth());
    return {width, heightForWidth(width)};
}

QSize OlvexWrappedText::minimumSizeHint() const
{
    // Any width serves (an over-long word breaks inside); a few words' worth keeps it legible.
    const QMargins margins = contentsMargins();
    const int width = std::min(sizeHint().width(), fontMetrics().averageCharWidth() * 12 + margins.left() + margins.right());
    return {width, lineSpacing() + margins.top() + margins.bottom()};
}

QStringList OlvexWrappedText::shownLines() const
{
    if (text().isEmpty())
        return {};
    const QRect box = contentsRect();
    // Only whole lines count: a height of 50 at a spacing of 16 gives 3. A box lower than one line
    // still shows one.
    const int lines = std::max(1, box.height() / lineSpacing());
    QString laidOut = text();
    laidOut.replace(u'\n', QChar::LineSeparator);
    return elideToLines(laidOut, font(), std::max(1, box.width()), lines);
}

bool OlvexWrappedText::isElided() const
{
    const QRect box = contentsRect();
    // Uses the same width and line limit as shownLines(), so the tooltip agrees with what is
    // painted.
    return linesFor(std::max(1, box.width())).size() > std::max(1, box.height() / lineSpacing());
}

bool OlvexWrappedText::event(QEvent* event)
{
    // A tooltip of the caller's own stands; else the whole text, while it is cut short.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        // Ignoring the event lets it travel on to the parent widget, which may have a tooltip to
        // show.
        if (isElided())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), plainToolTip(text()), this);
        else
            event->ignore();
        return true;
    }
    return QLabel::event(event);
}

void OlvexWrappedText::paintEvent(QPaintEvent*)
{
    const QStringList lines = shownLines();
    if (lines.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRect box = contentsRect();
    const int spacing = lineSpacing();
    const int block = int(lines.size()) * spacing;
    int top = box.top();
    // bottom() is the last row inside the box, hence the + 1. In a box 60 high from 0, a block of
    // 40 starts at 20 when bottom-aligned and at 10 when centred; a taller block starts at the
    // top, so its first line stays visible.
    if (alignment() & Qt::AlignBottom)
        top = std::max(box.top(), box.bottom() + 1 - block);
    else if (alignment() & Qt::AlignVCenter)
        top = box.top() + std::max(0, (box.height() - block) / 2);
    const Qt::Alignment across = alignment() & Qt::AlignHorizontal_Mask;
    for (const QString& line : lines) {
        painter.drawText(QRect(box.left(), top, box.width(), spacing), across | Qt::AlignTop | Qt::TextSingleLine, line);
        top += spacing;
    }
}

} // namespace olvex
