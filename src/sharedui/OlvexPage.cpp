#include "sharedui/OlvexPage.h"

#include "sharedui/OlvexTheme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace olvex {

namespace {

constexpr double kPagePadding = 16;

} // namespace

OlvexScrollPage::OlvexScrollPage(QWidget* content, double maxWidth, QWidget* parent, double innerPadding,
                                 double outerPadding)
    : OlvexBackdrop(parent)
    , m_content(content)
    , m_scroll(new QScrollArea(this))
{
    auto* column = new QWidget;
    column->setMaximumWidth(int(std::min(maxWidth, double(QWIDGETSIZE_MAX))));
    auto* columnLayout = new QVBoxLayout(column);
    const int inner = int(innerPadding);
    columnLayout->setContentsMargins(inner, inner, inner, inner);
    columnLayout->addWidget(content);
    columnLayout->addStretch(1);

    auto* canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto* canvasLayout = new QVBoxLayout(canvas);
    const int outer = int(outerPadding);
    canvasLayout->setContentsMargins(outer, outer, outer, outer);
    // The column grows up to its maximum width; what is left stays empty at the trailing side.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(column, 1);
    row->addStretch(0);
    canvasLayout->addLayout(row);
    canvasLayout->addStretch(1);

    m_scroll->setWidget(canvas);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    applyAccentTint(this, OlvexTheme::accent(this));
}

OlvexFixedPage::OlvexFixedPage(QWidget* content, double minWidth, double minHeight, QWidget* parent)
    : OlvexBackdrop(parent)
    , m_content(content)
{
    auto* box = new QWidget;
    box->setMinimumSize(int(std::ceil(minWidth)), int(std::ceil(minHeight)));
    auto* boxLayout = new QGridLayout(box);
    const int pad = int(kPagePadding);
    boxLayout->setContentsMargins(pad, pad, pad, pad);
    boxLayout->addWidget(content, 0, 0, Qt::AlignCenter);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(1, 1);
    applyAccentTint(this, OlvexTheme::accent(this));
}

namespace OlvexCardStyle {
QString styleSheet(const QWidget* drawnIn)
{
    return QStringLiteral("QGroupBox { background-color: %1; border: 1px solid %2; border-radius: 12px;"
                          " margin-top: 26px; padding: 12px; font-size: 15px; font-weight: 600; color: %3; }\n"
                          "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                          " left: 12px; top: 4px; color: %3; }\n")
        .arg(OlvexTheme::surface(drawnIn).name(), OlvexTheme::border(drawnIn).name(),
             OlvexTheme::textPrimary(drawnIn).name());
}

void applyTo(QWidget* container) { container->setStyleSheet(container->styleSheet() + styleSheet(container)); }
} // namespace OlvexCardStyle

void applyAccentTint(QWidget* widget, const QColor& accent)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::Link, accent);
    widget->setPalette(palette);
}

} // namespace olvex
