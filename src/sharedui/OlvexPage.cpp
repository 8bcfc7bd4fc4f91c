/*
 * Wraps a caller's widget in nested layouts on a backdrop, and restyles group boxes as cards.
 * OlvexScrollPage nests the content in a width-capped column, a canvas and a scroll area, while
 * OlvexFixedPage puts it in a box of minimum size pinned to the top left; both finish by tinting
 * their palette. The card style has two halves that must agree: a style sheet that reserves
 * kMargins around each box, and an event filter that paints the card inside the same margins.
 */
#include "sharedui/OlvexPage.h"

#include "sharedui/OlvexCard.h"
#include "sharedui/OlvexTheme.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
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
    // Created without a parent; adding it to the row's layout and passing the canvas to
    // setWidget() below bring it under the page's ownership.
    auto* column = new QWidget;
    // Limited before the cast, so an unbounded width such as infinity becomes Qt's largest widget
    // size and not an int out of range.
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
    // Stretch 0 receives only the width the capped column cannot use: a 1200 px row with a 940 px
    // cap leaves 260 px here.
    row->addStretch(0);
    canvasLayout->addLayout(row);
    canvasLayout->addStretch(1);

    m_scroll->setWidget(canvas);
    // Makes the canvas follow the viewport's width, so the content lays itself out anew when the
    // page is resized instead of keeping its size hint.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the column's width does not jump when the content grows past the page's
    // height.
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
    // Rounded up so that a fractional minimum is never undercut: 400.5 becomes 401.
    box->setMinimumSize(int(std::ceil(minWidth)), int(std::ceil(minHeight)));
    auto* boxLayout = new QGridLayout(box);
    const int pad = int(kPagePadding);
    boxLayout->setContentsMargins(pad, pad, pad, pad);
    boxLayout->addWidget(content, 0, 0, Qt::AlignCenter);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    // The empty second row and column absorb the spare space, which keeps the box in the top left
    // corner.
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(1, 1);
    applyAccentTint(this, OlvexTheme::accent(this));
}

namespace OlvexCardStyle {
namespace {

// Paints the kit card under a group box before the box draws its title and children. The
// style sheet keeps the box's own frame transparent and leaves room for the shadow.
class GroupBoxCardPainter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // The cast holds because applyTo() installs this filter on group boxes only.
            auto* box = static_cast<QWidget*>(watched);
            // Local to this block, so it has finished before the box opens its own painter; a
            // widget can have only one active at a time.
            QPainter painter(box);
            painter.setRenderHint(QPainter::Antialiasing);
            OlvexCard::paintCard(painter, cardRect(*box), box);
        }
        // False passes the event on, and the box then draws its title over the card.
        return false;
    }
};

} // namespace

QRectF cardRect(const QWidget& groupBox)
{
    // A 300 by 200 box gets its card at (14, 26), 272 wide and 153 high.
    return QRectF(groupBox.rect()).marginsRemoved(kMargins.toMarginsF());
}

QString styleSheet(const QWidget* drawnIn)
{
    // Style sheet margins run top, right, bottom, left, so the arguments follow that order and not
    // the order of QMargins. The title's left offset is 14 + 12 = 26, in line with the 12 px
    // padding inside the card. The text colour is read now and stays fixed in the returned string.
    return QStringLiteral("QGroupBox { background: transparent; border: none;"
                          " margin: %1px %2px %3px %4px; padding: 12px; font-size: 15px; font-weight: 600; color: %5; }\n"
                          "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                          " left: %6px; top: 4px; color: %5; }\n")
        .arg(kMargins.top())
        .arg(kMargins.right())
        .arg(kMargins.bottom())
        .arg(kMargins.left())
        .arg(OlvexTheme::textPrimary(drawnIn).name())
        .arg(kMargins.left() + 12);
}

void applyTo(QWidget* container)
{
    // Call this once per container: each call appends the rules again and installs another
    // painter.
    container->setStyleSheet(container->styleSheet() + styleSheet(container));
    // Owned by the container. One filter serves all the boxes, since the watched object tells
    // which one is painting.
    auto* painter = new GroupBoxCardPainter(container);
    for (QGroupBox* box : container->findChildren<QGroupBox*>())
        box->installEventFilter(painter);
}
} // namespace OlvexCardStyle

// Edits a copy of the widget's palette, so the other roles keep their values.
void applyAccentTint(QWidget* widget, const QColor& accent)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::Link, accent);
    widget->setPalette(palette);
}

} // namespace olvex
