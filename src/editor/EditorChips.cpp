/*
 * Shows a row of chips whose selection is owned by the caller. A click passes the chip's index to
 * m_pick, and refresh() then asks m_selected for the current index and sets each chip to match.
 * Both callbacks must be callable for as long as the row lives, and m_selected is already called
 * during construction.
 */
#include "editor/EditorChips.h"

#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace varnel {

EditorChip::EditorChip(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(title);
    setCheckable(true);
    // Reached with the Tab key only, so a mouse click does not take the keyboard focus from
    // another widget.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
}

void EditorChip::setSelected(bool selected)
{
    if (isChecked() == selected)
        return;
    setChecked(selected);
    updateGeometry(); // the weight, and so the width, follows the selection
}

// Used for both measuring and painting, so the two work with the same font for a given state.
QFont EditorChip::labelFont() const
{
    return olvex::olvexFont(kFontSize, isChecked() ? QFont::DemiBold : QFont::Normal);
}

QSize EditorChip::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    return {metrics.horizontalAdvance(text()) + 2 * kPaddingX, metrics.height() + 2 * kPaddingY};
}

void EditorChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before any drawing, so it fades the background and the text alike.
    painter.setOpacity(isEnabled() ? 1.0 : kDisabledOpacity);
    const bool selected = isChecked();
    olvex::fillRoundedRect(painter, rect(), kRadius,
                           selected ? olvex::OlvexTheme::accentFill(this) : olvex::OlvexTheme::chrome(this));
    painter.setFont(labelFont());
    painter.setPen(selected ? olvex::OlvexSemantic::onAccent.color(this) : olvex::OlvexTheme::textPrimary(this));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

EditorChips::EditorChips(const QStringList& titles, const QList<bool>& enabled,
                         std::function<std::optional<qsizetype>()> selected, std::function<void(qsizetype)> pick,
                         QWidget* parent)
    : QWidget(parent)
    , m_selected(std::move(selected))
    , m_pick(std::move(pick))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    for (qsizetype i = 0; i < titles.size(); ++i) {
        auto* chip = new EditorChip(titles.at(i), this);
        // `enabled` needs an entry for each title, since at() requires a valid index.
        chip->setEnabled(enabled.at(i));
        // A checkable button flips itself before clicked is emitted, so clicking the selected chip
        // unticks it. The refresh after m_pick restores the tick if the caller still names that
        // index.
        connect(chip, &QAbstractButton::clicked, this, [this, i] {
            m_pick(i);
            refresh();
        });
        layout->addWidget(chip);
        m_chips << chip;
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    refresh();
}

void EditorChips::refresh()
{
    const auto at = m_selected();
    // An empty optional equals no index, so it clears every chip.
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setSelected(at == i);
}

std::optional<qsizetype> EditorChips::selectedIndex() const
{
    // Reads the chips and not the callback, so a change on the caller's side shows here only after
    // refresh().
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        if (m_chips.at(i)->isChecked())
            return i;
    }
    return std::nullopt;
}

} // namespace varnel
