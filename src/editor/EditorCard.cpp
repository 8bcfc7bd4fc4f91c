/*
 * Stacks a header above a column for the caller's rows and paints the card's background behind
 * them. Whether there is a trailing text is stored only in its label's hidden flag, which
 * setTrailing() writes and trailing() reads.
 */
#include "editor/EditorCard.h"

#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace varnel {

EditorCard::EditorCard(const QString& title, std::optional<QString> trailing, QWidget* parent)
    : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kInset, kInset, kInset, kInset);
    stack->setSpacing(kSpacing);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    m_title = olvex::plainLabel(title, olvex::olvexFont(15, QFont::DemiBold), olvex::OlvexTheme::textPrimary(this), this);
    m_trailing = olvex::plainLabel({}, olvex::olvexFont(11), olvex::OlvexTheme::textSecondary(this), this);
    header->addWidget(m_title);
    // The stretch takes the free width and so pushes the trailing text to the right end.
    header->addStretch(1);
    header->addWidget(m_trailing);
    stack->addLayout(header);

    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(kSpacing);
    stack->addLayout(m_content);

    // Maximum makes the size hint the tallest the card may get, so spare height in the panel does
    // not stretch it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    setTrailing(trailing);
}

QString EditorCard::title() const
{
    return m_title->text();
}

std::optional<QString> EditorCard::trailing() const
{
    // isHidden() reports the label's own flag, whereas isVisible() would also be false while the
    // card itself is not on screen.
    return m_trailing->isHidden() ? std::nullopt : std::optional(m_trailing->text());
}

void EditorCard::setTrailing(const std::optional<QString>& trailing)
{
    m_trailing->setText(trailing.value_or(QString()));
    // An empty string still counts as a trailing text and is reported as such; only nullopt hides
    // the label.
    m_trailing->setHidden(!trailing);
}

QWidget* EditorCard::addRow(const QString& caption, const QList<QWidget*>& controls)
{
    QWidget* row = labelledRow(caption, controls, this);
    m_content->addWidget(row);
    return row;
}

QWidget* EditorCard::labelledRow(const QString& caption, const QList<QWidget*>& controls, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRowSpacing);
    QLabel* label = olvex::plainLabel(caption, olvex::olvexFont(12), olvex::OlvexTheme::textSecondary(parent), row);
    // The fixed width lines the controls up across rows: the first one starts at 64 + 12 = 76,
    // even when the caption is empty.
    label->setFixedWidth(kCaptionWidth);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    // The layout belongs to the row, so adding a control makes the row its parent and owner.
    for (QWidget* control : controls)
        layout->addWidget(control, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

void EditorCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill comes first because it would cover the border. Both colours are looked up at each
    // paint.
    olvex::fillRoundedRect(painter, rect(), kRadius, olvex::OlvexTheme::surface(this));
    olvex::strokeRoundedRectInside(painter, rect(), kRadius, QPen(olvex::OlvexTheme::border(this), 1));
}

} // namespace varnel
