/*
 * Draws a vertical rail of icon-and-title buttons with a badge and an optional widget at its foot.
 * setItems() rebuilds the buttons and then the shortcuts, which press those buttons. A click, by
 * mouse or key, ends in activate(), which moves the selection and emits selectionWritten;
 * setSelection() moves it silently. The selection is kept as an id apart from the buttons, so it
 * outlives a rebuild.
 */
#include "sharedui/OlvexActivityRail.h"

#include "sharedui/OlvexEasedValue.h"
#include "sharedui/OlvexFormat.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexMetrics.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace olvex {

namespace {

constexpr double kItemPaddingY = 8;
constexpr double kItemSpacing = 4;
constexpr double kItemRadius = 8;
constexpr double kSelectedFillOpacity = 0.18;
constexpr double kHoverFillOpacity = 0.5;
constexpr double kTitleShrink = 0.9;
constexpr int kMaxTitleLines = 2;

// One rail item: symbol over title, the selection fill and leading indicator.
class OlvexRailItemButton : public QAbstractButton {
public:
    // The title is wrapped once, here, and titleLines() hands back the font it settled on.
    // sizeHint() and paintEvent() both measure with that font, so the lines fit the height
    // reserved for them.
    OlvexRailItemButton(const OlvexRailItem& item, QWidget* parent)
        : QAbstractButton(parent)
        , m_item(item)
        , m_hover(this)
        , m_selected(this)
    {
        m_lines = OlvexActivityRail::titleLines(item.title, &m_titleFont);
        setToolTip(plainToolTip(item.title));
        setAccessibleName(item.title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // The flag changes at once and is what isSelected() reports; the eased value follows for
    // painting only. The description tells screen readers what the fill shows by colour.
    void setSelected(bool selected)
    {
        m_isSelected = selected;
        m_selected.setTarget(selected);
        setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    }
    bool isSelected() const { return m_isSelected; }
    const OlvexRailItem& item() const { return m_item; }

    // Padding above and below, icon, gap and the title lines: with a line height of 14, a two-line
    // title needs 16 + icon + 4 + 28. At least one line is counted, so an item with an empty title
    // keeps its height.
    QSize sizeHint() const override
    {
        const double lineHeight = QFontMetricsF(m_titleFont).height();
        const double height = 2 * kItemPaddingY + OlvexShellMetrics::railIconSize + kItemSpacing
                              + lineHeight * double(std::max<qsizetype>(1, m_lines.size()));
        return QSize(int(OlvexShellMetrics::railWidth), int(std::ceil(height)));
    }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        m_hover.setTarget(true);
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        m_hover.setTarget(false);
        QAbstractButton::leaveEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        const double selected = m_selected.value();
        const QColor accent = OlvexTheme::accent(this);
        // Unselected: control at 0.5 while hovered; selected: accent at 0.18.
        const QColor hoverFill = withOpacity(OlvexTheme::control(this), kHoverFillOpacity * m_hover.value());
        // The hover fill fades out as the selection fill comes in, so hovering a fully selected
        // item changes nothing. Half-way into a hover the control colour stands at 0.5 × 0.5 =
        // 0.25.
        fillRoundedRect(painter, box, kItemRadius,
                        mix(hoverFill, withOpacity(accent, kSelectedFillOpacity), selected));
        if (selected > 0) {
            // A bar on the left edge, centred vertically; its opacity follows the selection, so it
            // fades with the fill.
            const QRectF bar(0, (box.height() - OlvexShellMetrics::railIndicatorHeight) / 2,
                             OlvexShellMetrics::railIndicatorWidth, OlvexShellMetrics::railIndicatorHeight);
            painter.fillRect(bar, withOpacity(accent, selected));
        }

        const QColor foreground = mix(OlvexTheme::textSecondary(this), accent, selected);
        const double icon = OlvexShellMetrics::railIconSize;
        OlvexIcons::paint(painter, QRectF((box.width() - icon) / 2, kItemPaddingY, icon, icon), m_item.systemImage,
                          foreground);
        painter.setFont(m_titleFont);
        painter.setPen(foreground);
        const double lineHeight = QFontMetricsF(m_titleFont).height();
        double y = kItemPaddingY + icon + kItemSpacing;
        // Lines are centred in a column of railItemWidth, the width titleLines() wrapped them to,
        // and not in the whole button.
        const double titleLeft = (box.width() - OlvexShellMetrics::railItemWidth) / 2;
        for (const QString& line : m_lines) {
            painter.drawText(QRectF(titleLeft, y, OlvexShellMetrics::railItemWidth, lineHeight),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, line);
            y += lineHeight;
        }
    }

private:
    OlvexRailItem m_item;
    QStringList m_lines;
    QFont m_titleFont;
    bool m_isSelected = false;
    OlvexEasedValue m_hover;
    OlvexEasedValue m_selected;
};

} // namespace

// The badge at the rail's foot: heavy tabular text on a tinted capsule.
class OlvexRailBadgeView : public QWidget {
public:
    explicit OlvexRailBadgeView(QWidget* parent)
        : QWidget(parent)
    {
        QFont font = OlvexType::mono();
        font.setWeight(QFont::ExtraBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        setFont(font);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setBadge(const OlvexRailBadge& badge)
    {
        m_badge = badge;
        setToolTip(plainToolTip(badge.help));
        setAccessibleName(badge.help);
        // The size policy is fixed, so the hint alone sets the width and the layout must ask for
        // it again. The update covers a change of text or tint that leaves the size as it was.
        updateGeometry();
        update();
    }
    // Adds 8 px at each side and 4 above and below: a text 30.2 px wide gives 31 + 16 = 47.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return QSizeF(std::ceil(metrics.horizontalAdvance(m_badge.text)) + 16, std::ceil(metrics.height()) + 8)
            .toSize();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards, so the 1 px outline falls on whole pixels and isn't cut off at the
        // edge. A 40 × 20 badge draws a 39 × 19 capsule of radius 9.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = box.height() / 2;
        fillRoundedRect(painter, box, radius, withOpacity(m_badge.tint, 0.14));
        strokeRoundedRect(painter, box, radius, QPen(withOpacity(m_badge.tint, 0.35), 1));
        painter.setPen(m_badge.tint);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_badge.text);
    }

private:
    OlvexRailBadge m_badge;
};

// Items stack from the top, and the stretch pushes the foot to the bottom. The badge is the foot's
// first widget, so one given to setBottomWidget() lands below it. It stays hidden until a badge is
// set.
OlvexActivityRail::OlvexActivityRail(QWidget* parent)
    : QWidget(parent)
    , m_itemsLayout(new QVBoxLayout)
    , m_footLayout(new QVBoxLayout)
    , m_badgeView(new OlvexRailBadgeView(this))
{
    setFixedWidth(int(OlvexShellMetrics::railWidth));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(4);
    m_itemsLayout->setContentsMargins(0, 0, 0, 0);
    m_itemsLayout->setSpacing(4);
    column->addLayout(m_itemsLayout);
    column->addStretch(1);
    m_footLayout->setContentsMargins(0, 0, 0, 0);
    m_footLayout->setSpacing(8);
    m_footLayout->addWidget(m_badgeView, 0, Qt::AlignHCenter);
    column->addLayout(m_footLayout);
    m_badgeView->hide();
}

void OlvexActivityRail::setItems(const QList<OlvexRailItem>& items)
{
    // Equal items keep their buttons; a rebuild would drop keyboard focus and any hover in
    // progress.
    if (items == m_items)
        return;
    m_items = items;
    rebuildItems();
}

// An id that matches no item leaves every button unselected but is remembered, so a later
// setItems() that brings the item selects it. The cast holds because rebuildItems() alone fills
// m_buttons.
void OlvexActivityRail::setSelection(const QString& id)
{
    m_selection = id;
    for (QWidget* widget : std::as_const(m_buttons)) {
        auto* button = static_cast<OlvexRailItemButton*>(widget);
        button->setSelected(button->item().id == id);
    }
}

void OlvexActivityRail::setBadge(const std::optional<OlvexRailBadge>& badge)
{
    if (badge)
        m_badgeView->setBadge(*badge);
    m_badgeView->setVisible(badge.has_value());
}

void OlvexActivityRail::setKeyboardShortcuts(bool enabled)
{
    m_keyboardShortcuts = enabled;
    rebuildShortcuts();
}

// The rail owns the widget: the one set before is deleted, and null just removes it.
void OlvexActivityRail::setBottomWidget(QWidget* bottom)
{
    delete m_bottom;
    m_bottom = bottom;
    if (bottom)
        m_footLayout->addWidget(bottom, 0, Qt::AlignHCenter);
}

QList<QWidget*> OlvexActivityRail::itemButtons() const { return m_buttons; }

QWidget* OlvexActivityRail::badgeView() const { return m_badgeView; }

// Tries the full size, then 90 %: a 10-unit font would be tried at 10 and at 9. Each line's width
// is checked as well as their number, since a single long word can be wider than the column
// without adding a line; the extra 0.5 allows for rounding. `usedFont` may be null, but a caller
// that draws the lines needs it.
QStringList OlvexActivityRail::titleLines(const QString& title, QFont* usedFont)
{
    const double width = OlvexShellMetrics::railItemWidth;
    QFont font = OlvexType::eyebrow();
    for (const double scale : {1.0, kTitleShrink}) {
        font = olvexFont(OlvexType::eyebrowSize * scale, QFont::DemiBold);
        const QStringList lines = wrapLines(title, font, width);
        const QFontMetricsF metrics(font);
        const bool fits = lines.size() <= kMaxTitleLines
                          && std::all_of(lines.begin(), lines.end(), [&](const QString& line) {
                                 return metrics.horizontalAdvance(line) <= width + 0.5;
                             });
        if (fits) {
            if (usedFont)
                *usedFont = font;
            return lines;
        }
    }
    // Still too long at 90 %: the second line ends with an ellipsis.
    const QStringList lines = elideToLines(title, font, width, kMaxTitleLines);
    if (usedFont)
        *usedFont = font;
    return lines;
}

void OlvexActivityRail::rebuildItems()
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (const OlvexRailItem& item : std::as_const(m_items)) {
        auto* button = new OlvexRailItemButton(item, this);
        button->setSelected(item.id == m_selection);
        // The id is captured by value, as `item` refers into m_items, which a later setItems()
        // replaces.
        connect(button, &QAbstractButton::clicked, this, [this, id = item.id] { activate(id); });
        m_itemsLayout->addWidget(button);
        m_buttons << button;
    }
    // The old shortcuts were tied to the buttons just deleted, so they are made anew even when the
    // number of items is the same.
    rebuildShortcuts();
}

void OlvexActivityRail::rebuildShortcuts()
{
    qDeleteAll(m_shortcuts);
    m_shortcuts.clear();
    if (!m_keyboardShortcuts)
        return;
    for (int index = 0; index < m_buttons.size(); ++index) {
        const QKeySequence keys = OlvexWorkspaceShortcuts::shortcut(index);
        // Positions are asked for in order, and the first without a key ends the loop; items
        // further down can only be clicked.
        if (keys.isEmpty())
            break;
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        auto* button = static_cast<QAbstractButton*>(m_buttons[index]);
        // Goes through the button's own click, so a key takes the same path to activate() as the
        // mouse.
        connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
        m_shortcuts << shortcut;
    }
}

// The selection moves before the signal, so receivers already find the new state. As
// setSelection() emits nothing, a receiver may call it in answer without starting a loop. Pressing
// the selected item emits again.
void OlvexActivityRail::activate(const QString& id)
{
    setSelection(id);
    emit selectionWritten(id);
}

void OlvexActivityRail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), OlvexTheme::chrome(this));
}

} // namespace olvex
