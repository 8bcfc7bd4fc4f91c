/*
 * Builds a header from three labels and a row the caller fills, and keeps the symbol's picture in
 * step with its name and the palette. New title and subtitle texts go straight to their labels.
 * The symbol is a rendered pixmap instead, so the constructor, setSystemImage() and changeEvent()
 * all go through refreshSymbol().
 */
#include "sharedui/OlvexPageHeader.h"

#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace olvex {

namespace {

constexpr double kSymbolSize = 15;

} // namespace

OlvexPageHeader::OlvexPageHeader(const QString& title, const QString& subtitle, const QString& systemImage,
                                 QWidget* parent)
    : QWidget(parent)
    , m_systemImage(systemImage)
    , m_symbol(new QLabel(this))
    , m_title(new QLabel(title, this))
    , m_subtitle(new QLabel(subtitle, this))
    , m_trailing(new QHBoxLayout)
{
    // Keeps QLabel from detecting rich text, so markup characters in a caller's text show as
    // typed.
    for (QLabel* label : {m_title, m_subtitle})
        label->setTextFormat(Qt::PlainText);
    m_title->setFont(OlvexTheme::titleFont());
    setTextColor(m_title, OlvexTheme::textPrimary(this));
    m_subtitle->setFont(textStyleFont(OlvexTextStyle::callout));
    m_subtitle->setWordWrap(true);
    setTextColor(m_subtitle, OlvexTheme::textSecondary(this));
    // An empty subtitle still holds its line.
    m_subtitle->setMinimumHeight(QFontMetrics(m_subtitle->font()).height());

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(m_symbol);
    // The title takes the spare width, so the symbol keeps its place directly before it.
    titleRow->addWidget(m_title, 1);
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(3);
    titleBlock->addLayout(titleRow);
    titleBlock->addWidget(m_subtitle);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 2);
    row->setSpacing(12);
    row->addLayout(titleBlock, 1);
    row->addSpacing(8);
    m_trailing->setSpacing(8);
    // The trailing layout has no parent until this call, which makes it part of the header's
    // layout.
    row->addLayout(m_trailing);
    // Top alignment keeps the controls level with the title when the subtitle wraps onto more
    // lines.
    row->setAlignment(m_trailing, Qt::AlignTop);
    refreshSymbol();
}

void OlvexPageHeader::setTitle(const QString& title) { m_title->setText(title); }

void OlvexPageHeader::setSubtitle(const QString& subtitle) { m_subtitle->setText(subtitle); }

void OlvexPageHeader::setSystemImage(const QString& systemImage)
{
    m_systemImage = systemImage;
    refreshSymbol();
}

void OlvexPageHeader::changeEvent(QEvent* event)
{
    // The accent is baked into the pixmap, so a changed palette needs a new rendering.
    if (event->type() == QEvent::PaletteChange)
        refreshSymbol();
    QWidget::changeEvent(event);
}

void OlvexPageHeader::refreshSymbol()
{
    // A hidden label takes no room in the layout, so without a symbol the title starts at the
    // leading edge.
    m_symbol->setVisible(!m_systemImage.isEmpty());
    if (m_systemImage.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    // At ratio 2 this gives 30 by 30 pixels; the image carries the ratio, so it still fills the 15
    // px label exactly.
    const QImage image = OlvexIcons::render(m_systemImage, QSizeF(kSymbolSize, kSymbolSize), OlvexTheme::accent(this), ratio);
    m_symbol->setPixmap(QPixmap::fromImage(image));
    m_symbol->setFixedSize(int(kSymbolSize), int(kSymbolSize));
}

} // namespace olvex
