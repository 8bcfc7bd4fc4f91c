/*
 * Builds a fixed-size, scrolling page of help text once, in the constructor, and puts it back to
 * the top when it is hidden. The sections come from helpSections(); each becomes a headline label
 * over a body label on a single page widget, which the scroll area shows and owns. Nothing is
 * rebuilt later, so the text and colours handed to the labels are those read at construction.
 */
#include "shell/HelpView.h"

#include "shell/AppInfo.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QHideEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace varnel {
namespace {

using namespace olvex;

QLabel* wrappedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = plainLabel(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

HelpView::HelpView(QWidget* parent)
    : OlvexBackdrop(parent)
{
    setFixedSize(kWidth, kHeight);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page takes the viewport's width, so the labels wrap to it instead of running off the
    // side, where no horizontal bar could reach them.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);

    // Created without a parent because setWidget() below hands ownership to the scroll area.
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(18);

    layout->addWidget(wrappedLabel(QString::fromLatin1(AppInfo::kDisplayName) + QStringLiteral(" Help"),
                                   olvexFont(20, QFont::DemiBold, OlvexFontDesign::rounded), OlvexTheme::text(this), page));

    QColor body = OlvexTheme::text(this);
    body.setAlphaF(0.9f);
    for (const HelpSection& section : helpSections()) {
        auto* block = new QVBoxLayout;
        block->setSpacing(5);
        block->addWidget(wrappedLabel(section.headline, textStyleFont(OlvexTextStyle::headline), OlvexTheme::accent(this), page));
        block->addWidget(wrappedLabel(section.text, textStyleFont(OlvexTextStyle::callout), body, page));
        layout->addLayout(block);
    }
    // Takes up any spare height, so short content stays packed at the top instead of spreading
    // out.
    layout->addStretch(1);

    m_scroll->setWidget(page);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_scroll->verticalScrollBar()->setValue(0);
}

void HelpView::hideEvent(QHideEvent* event)
{
    OlvexBackdrop::hideEvent(event);
    // A close (not a minimise) ends this showing of the page: the next one starts at the top.
    if (!event->spontaneous())
        m_scroll->verticalScrollBar()->setValue(0);
}

} // namespace varnel
