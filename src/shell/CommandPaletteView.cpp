/*
 * Draws the dimmer and the search panel, and turns what is typed into rows. Each change of the
 * field's text runs rebuildResults, which filters the entries, replaces the rows and fits the
 * panel to them; the constructor runs it once for the empty query. A click on a row and Return
 * both end in the router's open(), while Escape and a click on the dimmer go through close(),
 * which only tells the router. The panel is in no layout, so this view sizes and places it itself.
 */
#include "shell/CommandPaletteView.h"

#include "shell/WorkspaceRouter.h"
#include "sharedui/OlvexDivider.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace varnel {
namespace {

using namespace olvex;

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent)
{
    return plainLabel(text, font, OlvexTheme::textSecondary(parent), parent);
}

// One result: the title, free space and the workspace's name in capitals; the first row (the
// one Return opens) sits on a faint accent fill.
class PaletteRow final : public QAbstractButton {
public:
    // Holds its own copy of the entry, so the row doesn't depend on the list it was made from.
    PaletteRow(const PaletteEntry& entry, bool highlighted, QWidget* parent)
        : QAbstractButton(parent)
        , m_entry(entry)
        , m_highlighted(highlighted)
    {
        // Serves the button's own text and shortcut; the painted title comes from m_entry. setText
        // turns an "&" into a shortcut, so the shortcut has to be cleared after it.
        setText(entry.title);
        setShortcut(QKeySequence()); // "Convert & Trim" is plain text: no "&" mnemonic
        setCursor(Qt::PointingHandCursor);
        // A click on a row leaves the keyboard in the search field.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(entry.title);
    }
    bool highlighted() const { return m_highlighted; }
    QSize sizeHint() const override
    {
        // rebuildResults adds up these heights to size the list: a title font 18 pixels high gives
        // a row of 34.
        return QSize(kRowWidth, QFontMetrics(titleFont()).height() + 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        // The highlight goes before hover, so the first row looks the same with the mouse over it.
        if (m_highlighted)
            fillRoundedRect(painter, bounds, 8, withOpacity(OlvexTheme::accent(this), 0.14));
        else if (underMouse())
            fillRoundedRect(painter, bounds, 8, withOpacity(OlvexTheme::textPrimary(this), 0.05));
        const QRectF inner = bounds.adjusted(11, 0, -11, 0);
        QFont workspaceFont = withTabularDigits(olvexFont(10.5, QFont::DemiBold));
        workspaceFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        const QString workspace = m_entry.workspaceTitle.toUpper();
        // Measured in capitals and with the letter spacing set, because the title gets what this
        // leaves. In a row 528 wide the inner width is 506; a name 60 wide leaves the title 438,
        // and a longer title ends in "…".
        const double workspaceWidth = QFontMetricsF(workspaceFont).horizontalAdvance(workspace);
        painter.setFont(workspaceFont);
        painter.setPen(OlvexTheme::textSecondary(this));
        painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, workspace);
        painter.setFont(titleFont());
        painter.setPen(OlvexTheme::textPrimary(this));
        const QRectF titleRect = inner.adjusted(0, 0, -(workspaceWidth + 8), 0);
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(titleFont()).elidedText(m_entry.title, Qt::ElideRight, titleRect.width()));
    }
    // paintEvent reads underMouse(), so a change of hover needs a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    // The panel's width less the list layout's margin of 6 on each side: 540 - 12 = 528.
    static constexpr int kRowWidth = CommandPaletteView::kPanelWidth - 12;
    static QFont titleFont() { return olvexFont(13, QFont::Medium); }

    PaletteEntry m_entry;
    bool m_highlighted;
};

} // namespace

CommandPaletteView::CommandPaletteView(WorkspaceRouter& router, QWidget* parent)
    : QWidget(parent)
    , m_router(router)
{
    // The dimmer is translucent and the shell has to show through it, so Qt paints no background
    // first.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("paletteSurface"));
    m_panel->setFixedWidth(kPanelWidth);
    m_panel->setAttribute(Qt::WA_StyledBackground);
    // The selector names the panel alone, so its border and background don't spread to the widgets
    // inside. The colours are written into the string now, as #rrggbb without alpha; a later theme
    // change doesn't alter it.
    m_panel->setStyleSheet(QStringLiteral("#paletteSurface { background: %1; border: 1px solid %2; border-radius: 12px; }")
                               .arg(OlvexTheme::surface(this).name(), OlvexTheme::border(this).name()));
    auto* column = new QVBoxLayout(m_panel);
    // One pixel on each side keeps the contents off the panel's border.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    m_field = new QLineEdit(m_panel);
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Type what you want — “resume”, “eq rock”, “albums”…"));
    m_field->setFont(olvexFont(15));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 14px; }"));
    // Lets eventFilter see Escape before the field does.
    m_field->installEventFilter(this);
    column->addWidget(m_field);
    column->addWidget(olvexDivider(Qt::Horizontal, 1.0, m_panel));

    // The padding is the box's layout margin: the panel's style sheet resets a label's own
    // contents margins.
    m_noMatchBox = new QWidget(m_panel);
    auto* noMatchPadding = new QVBoxLayout(m_noMatchBox);
    noMatchPadding->setContentsMargins(kNoMatchPadding, kNoMatchPadding, kNoMatchPadding, kNoMatchPadding);
    m_noMatch = secondaryLabel(QString(), textStyleFont(OlvexTextStyle::callout), m_noMatchBox);
    m_noMatch->setWordWrap(true);
    noMatchPadding->addWidget(m_noMatch);
    column->addWidget(m_noMatchBox);

    m_scroll = new QScrollArea(m_panel);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Made without a parent; setWidget below hands it to the scroll area. Its layout is set first,
    // as QScrollArea expects.
    m_resultList = new QWidget;
    m_resultLayout = new QVBoxLayout(m_resultList);
    m_resultLayout->setContentsMargins(6, 6, 6, 6);
    m_resultLayout->setSpacing(2);
    m_scroll->setWidget(m_resultList);
    // Must follow setWidget, which turns the widget's background filling on; the list would then
    // cover the panel's surface colour.
    m_resultList->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll);
    column->addWidget(olvexDivider(Qt::Horizontal, 1.0, m_panel));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 7, 14, 7);
    const QFont footnote = textStyleFont(OlvexTextStyle::caption2);
    footer->addWidget(secondaryLabel(QStringLiteral("↩ opens the first result"), footnote, m_panel));
    footer->addStretch(1);
    footer->addWidget(secondaryLabel(QStringLiteral("Keywords match what you call it, not what we named it"), footnote, m_panel));
    column->addLayout(footer);

    connect(m_field, &QLineEdit::textChanged, this, &CommandPaletteView::rebuildResults);
    connect(m_field, &QLineEdit::returnPressed, this, &CommandPaletteView::openFirstResult);
    // The empty field has emitted no textChanged yet, so the first list is built by hand. This
    // must stay below the creation of the list, the note and the scroll area, all of which it
    // uses.
    rebuildResults();
    // Focus given to the palette goes on to the field.
    setFocusProxy(m_field);
}

QLabel* CommandPaletteView::noMatchLabel() const
{
    // isVisibleTo asks whether the note would show if the palette did, so the answer also holds
    // before the palette itself is on screen. It takes a non-const pointer, hence the cast.
    return m_noMatchBox->isVisibleTo(const_cast<CommandPaletteView*>(this)) ? m_noMatch : nullptr;
}

void CommandPaletteView::rebuildResults()
{
    const QString query = m_field->text();
    const QList<PaletteEntry> results = PaletteEntry::filter(PaletteEntry::all(), query);
    // Deleting a row also takes it out of the layout. The pointers dangle from here on, so the
    // list is cleared at once.
    qDeleteAll(m_rows);
    m_rows.clear();
    // mid() gives what there is when there are fewer than kMaxRows matches.
    m_shown = results.mid(0, kMaxRows);
    for (int index = 0; index < m_shown.size(); ++index) {
        const PaletteEntry entry = m_shown[index];
        auto* row = new PaletteRow(entry, index == 0, m_resultList);
        // The lambda holds a copy of the entry, as the next rebuild replaces m_shown.
        connect(row, &QAbstractButton::clicked, this, [this, entry] { m_router.open(entry.workspaceID, entry.segmentID); });
        m_resultLayout->addWidget(row);
        m_rows.append(row);
    }
    const bool empty = results.isEmpty();
    m_noMatch->setText(QStringLiteral("Nothing matches “") + query + QStringLiteral("”. Try a plainer word — “resume”, “queue”, “bass”."));
    m_noMatchBox->setVisible(empty);
    m_scroll->setVisible(!empty);
    // The layout's margins of 6 above and below, and 2 between rows. With rows 34 high, three need
    // 12 + 4 + 102 = 118; nine need 12 + 16 + 306 = 334, which the cap cuts to 320, and the list
    // scrolls. The max() keeps an empty list from taking off a gap.
    int listHeight = 12 + 2 * std::max(0, int(m_rows.size()) - 1);
    for (QWidget* row : std::as_const(m_rows))
        listHeight += row->sizeHint().height();
    m_scroll->setFixedHeight(std::min(kMaxResultsHeight, listHeight));
    // No layout resizes the panel, so it is fitted by hand after the list's height and the note's
    // visibility are set.
    m_panel->adjustSize();
    // The shadow is painted by this view around the panel's geometry, so it must follow the new
    // height.
    update();
}

void CommandPaletteView::openFirstResult()
{
    // Filters afresh with the field's current text, the same call that fills the rows, so this is
    // the highlighted entry. With no match, Return does nothing and the palette stays open.
    const QList<PaletteEntry> results = PaletteEntry::filter(PaletteEntry::all(), m_field->text());
    if (results.isEmpty())
        return;
    m_router.open(results.first().workspaceID, results.first().segmentID);
}

// Hides QWidget::close(), which is not virtual: a call through a QWidget pointer would not reach
// the router.
void CommandPaletteView::close()
{
    m_router.setPaletteOpen(false);
}

void CommandPaletteView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.35 * 255)));
    painter.setRenderHint(QPainter::Antialiasing);
    // Painted here and not by the panel, because a widget can't paint outside its own bounds,
    // where the shadow falls.
    paintSoftShadow(painter, QRectF(m_panel->geometry()), 12, 30, QPointF(0, 12), QColor(0, 0, 0, int(0.4 * 255)));
}

void CommandPaletteView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Centred across, fixed from the top: a view 1200 wide puts the panel at 330. Below 540 the
    // offset turns negative and both sides are cut equally.
    m_panel->move((width() - kPanelWidth) / 2, kPanelTop);
}

void CommandPaletteView::mousePressEvent(QMouseEvent* event)
{
    // Presses that the panel's children ignore, such as on a footer label, arrive here too, so the
    // position is tested. The base class isn't called, so the event stays accepted and goes no
    // further to the shell.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        close();
}

void CommandPaletteView::keyPressEvent(QKeyEvent* event)
{
    // Covers Escape when the focus is not in the field; eventFilter covers the field.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CommandPaletteView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        // Ends the key press here, so it reaches neither the field nor keyPressEvent and close()
        // runs once.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CommandPaletteView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_panel->move((width() - kPanelWidth) / 2, kPanelTop);
    // Typing goes straight into the field once the palette is shown.
    m_field->setFocus(Qt::OtherFocusReason);
}

} // namespace varnel
