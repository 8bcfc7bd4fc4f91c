/*
 * Builds a centred column in its constructor: a symbol, a title and, when given, a description.
 * The symbol's pixmap, the fonts and the colours are chosen as the constructor runs.
 */
#include "sharedui/OlvexEmptyState.h"

#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace olvex {

namespace {

constexpr double kSymbolSize = 40;

QLabel* centredLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = plainLabel(text, font, color, parent);
    label->setAlignment(Qt::AlignHCenter);
    // Long text breaks into further lines within the page's margins.
    label->setWordWrap(true);
    return label;
}

} // namespace

OlvexEmptyState::OlvexEmptyState(const QString& title, const QString& systemImage,
                                 const std::optional<QString>& description, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(10);
    // This stretch and the equal one at the end share the spare height, which keeps the group in
    // the vertical middle.
    layout->addStretch(1);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(QPixmap::fromImage(OlvexIcons::render(systemImage, QSizeF(kSymbolSize, kSymbolSize),
                                                            OlvexTheme::textSecondary(this), devicePixelRatioF())));
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    m_title = centredLabel(title, textStyleFont(OlvexTextStyle::headline), OlvexTheme::textPrimary(this), this);
    layout->addWidget(m_title);
    // A description that is present but empty still gets its label; a missing one leaves
    // m_description null.
    if (description) {
        m_description = centredLabel(*description, textStyleFont(OlvexTextStyle::subheadline),
                                   OlvexTheme::textSecondary(this), this);
        layout->addWidget(m_description);
    }
    layout->addStretch(1);
}

} // namespace olvex
