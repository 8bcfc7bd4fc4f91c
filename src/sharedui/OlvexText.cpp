/*
 * Breaks plain text into painted lines and builds tooltips and labels that show their text
 * literally. Eliding builds on the wrapping: the text is wrapped in full first, then the surplus
 * lines are folded into the last one kept. Labels are coloured through their own palette, not a
 * style sheet.
 */
#include "sharedui/OlvexText.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QTextDocument>
#include <QTextLayout>

namespace olvex {

QStringList wrapLines(const QString& text, const QFont& font, double width)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text this line takes and where the next one starts, so it
        // comes before the reads below.
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QStringList elideToLines(const QString& text, const QFont& font, double width, int maxLines)
{
    QStringList lines = wrapLines(text, font, width);
    if (lines.size() <= maxLines)
        return lines;
    const QString rest = QStringList(lines.mid(maxLines - 1)).join(QLatin1Char(' '));
    lines = lines.mid(0, maxLines - 1);
    lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
    return lines;
}

} // namespace olvex

namespace olvex {

QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // pre-wrap keeps the line breaks and runs of spaces that HTML would collapse.
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

void setTextColor(QLabel* label, const QColor& color)
{
    // Works on a copy of the label's palette; setting the role without a group covers the disabled
    // state too.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setForegroundRole(QPalette::WindowText);
}

} // namespace olvex
