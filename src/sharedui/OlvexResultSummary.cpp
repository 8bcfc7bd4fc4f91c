/*
 * Builds the whole widget once, in the constructor: counts on top, then the note, then the
 * failures, stacked in one vertical layout. The colours are resolved there too, and no setter
 * changes the content afterwards. The labels and the button are children of this widget, which
 * therefore owns them, and the members keep plain pointers for the accessors.
 */
#include "sharedui/OlvexResultSummary.h"

#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace olvex {

QColor OlvexResultSummary::figureColor(const Count& count, const QWidget* drawnIn)
{
    // The order of the tests matters: primary is settled before the value is looked at, so a
    // primary 0 keeps the accent, while a failure count of 0 falls to the second test and turns
    // grey.
    if (count.emphasis == Count::Emphasis::primary)
        return OlvexSemantic::accent.color(drawnIn);
    if (count.emphasis == Count::Emphasis::neutral || count.value < 1)
        return OlvexTheme::textSecondary(drawnIn);
    return OlvexSemantic::danger.color(drawnIn);
}

QString OlvexResultSummary::failureLine(const Failure& failure)
{
    // The two-argument arg() substitutes in one pass, so a name that itself contains "%2" is not
    // filled with the reason.
    return QStringLiteral("• %1: %2").arg(failure.name, failure.reason);
}

OlvexResultSummary::OlvexResultSummary(const QList<Count>& counts, const std::optional<QString>& note,
                                       const QList<Failure>& failures, std::function<void()> onDismiss,
                                       QWidget* parent)
    : QWidget(parent)
    , m_onDismiss(std::move(onDismiss))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    const QColor secondary = OlvexTheme::textSecondary(this);
    const QFont figureFont = withTabularDigits(textStyleFont(OlvexTextStyle::title3, QFont::Bold));
    for (const Count& count : counts) {
        auto* column = new QVBoxLayout;
        column->setSpacing(1);
        QLabel* figure = plainLabel(QString::number(count.value), figureFont, figureColor(count, this), this);
        column->addWidget(figure);
        column->addWidget(plainLabel(count.label, textStyleFont(OlvexTextStyle::caption2), secondary, this));
        row->addLayout(column);
        m_figures << figure;
    }
    row->addStretch(1);
    // Without a callback no button is made and dismissButton() stays null.
    if (m_onDismiss) {
        m_dismiss = new OlvexButton(QStringLiteral("Dismiss"), OlvexButtonStyle::tertiary, this);
        connect(m_dismiss, &QAbstractButton::clicked, this, [this] { m_onDismiss(); });
        row->addWidget(m_dismiss);
    }
    layout->addLayout(row);

    // An absent note and an empty one are treated alike: no label, and noteLabel() is null.
    if (note && !note->isEmpty()) {
        m_note = plainLabel(*note, textStyleFont(OlvexTextStyle::caption), secondary, this);
        m_note->setWordWrap(true);
        layout->addWidget(m_note);
    }
    const QColor danger = OlvexSemantic::danger.color(this);
    for (const Failure& failure : failures) {
        QLabel* line = plainLabel(failureLine(failure), textStyleFont(OlvexTextStyle::caption), danger, this);
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        layout->addWidget(line);
        m_failures << line;
    }
}

} // namespace olvex
