/*
 * Shows a row of pills whose selection is held as an id. A changed segment list makes the bar
 * delete and recreate its pills, and a new selection is pushed into the existing ones by comparing
 * ids. A click on a pill takes the same selection path and then emits the signal, whereas a
 * selection set by the caller emits nothing. Whether anything shows is settled in one place, which
 * runs after each rebuild and each change of the trailing widget.
 */
#include "sharedui/OlvexSegmentBar.h"

#include "sharedui/OlvexEasedValue.h"
#include "sharedui/OlvexMetrics.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace olvex {

namespace {

constexpr double kPillPaddingX = 8;
constexpr double kPillPaddingY = 4;
constexpr double kPillRadius = 6;
constexpr double kSelectedFillOpacity = 0.16;
constexpr double kSelectedBorderOpacity = 0.45;
constexpr double kHoverFillOpacity = 0.5;

// One tab. Hover and selection are two eased values that paintEvent reads and blends, so both
// states can be part-way at once.
class OlvexSegmentPill : public QAbstractButton {
public:
    OlvexSegmentPill(const OlvexSegment& segment, QWidget* parent)
        : QAbstractButton(parent)
        , m_segment(segment)
        , m_hover(this)
        , m_selected(this)
    {
        // Must come before setShortcut(), because setText() itself installs a shortcut for a "&"
        // in the title.
        setText(segment.title);
        setShortcut(QKeySequence()); // the text is plain: no "&" mnemonic
        setToolTip(plainToolTip(segment.title));
        setAccessibleName(segment.title);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    const OlvexSegment& segment() const { return m_segment; }
    void setSelected(bool selected)
    {
        m_isSelected = selected;
        m_selected.setTarget(selected);
        setFont(olvexFont(OlvexShellMetrics::segmentFontSize, selected ? QFont::DemiBold : QFont::Normal));
        setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        // The selected weight is wider than the normal one, so the size hint changes with the
        // selection.
        updateGeometry();
    }
    QSize sizeHint() const override
    {
        // Text sizes are rounded up before the padding is added: an advance of 41.3 and a height
        // of 15.2 give 42 + 16 = 58 by 16 + 8 = 24.
        const QFontMetricsF metrics(font());
        return QSizeF(std::ceil(metrics.horizontalAdvance(text())) + 2 * kPillPaddingX,
                      std::ceil(metrics.height()) + 2 * kPillPaddingY)
            .toSize();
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
        const QColor hoverFill = withOpacity(OlvexTheme::chrome(this), kHoverFillOpacity * m_hover.value());
        // Selection takes over from hover as it eases in. With no hover, an opaque accent and
        // selected at 0.5, the fill's alpha is about 0.08, half of 0.16.
        fillRoundedRect(painter, box, kPillRadius, mix(hoverFill, withOpacity(accent, kSelectedFillOpacity), selected));
        if (selected > 0)
            strokeRoundedRectInside(painter, box, kPillRadius,
                                    QPen(withOpacity(accent, kSelectedBorderOpacity * selected), 1));
        painter.setPen(mix(OlvexTheme::textSecondary(this), accent, selected));
        painter.setFont(font());
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    OlvexSegment m_segment;
    bool m_isSelected = false;
    OlvexEasedValue m_hover;
    OlvexEasedValue m_selected;
};

} // namespace

OlvexSegmentBar::OlvexSegmentBar(QWidget* parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    // This spacing and the stretch stay in the layout for good: pills are inserted before them and
    // the trailing widget is appended after them.
    m_row->addSpacing(8);
    m_row->addStretch(1);
}

void OlvexSegmentBar::setSegments(const QList<OlvexSegment>& segments)
{
    // An equal list keeps the present pills, along with their hover and selection state.
    if (segments == m_segments)
        return;
    m_segments = segments;
    rebuild();
}

void OlvexSegmentBar::setSelection(const QString& id)
{
    m_selection = id;
    // An id that matches no segment leaves all pills unselected; it is still stored and applies
    // again at the next rebuild.
    for (QWidget* widget : std::as_const(m_pills)) {
        // The cast holds because rebuild() alone fills m_pills, and only with this type.
        auto* pill = static_cast<OlvexSegmentPill*>(widget);
        pill->setSelected(pill->segment().id == id);
    }
}

void OlvexSegmentBar::setTrailingWidget(QWidget* trailing)
{
    // m_trailing is a QPointer, so a widget already destroyed elsewhere reads as null here and the
    // delete does nothing.
    delete m_trailing;
    m_trailing = trailing;
    if (trailing)
        m_row->addWidget(trailing);
    updateVisibility();
}

void OlvexSegmentBar::rebuild()
{
    // Deleting a widget also takes its item out of the layout, so the spacing is back at index 0
    // before the new pills go in.
    qDeleteAll(m_pills);
    m_pills.clear();
    int index = 0;
    for (const OlvexSegment& segment : std::as_const(m_segments)) {
        auto* pill = new OlvexSegmentPill(segment, this);
        pill->setSelected(segment.id == m_selection);
        connect(pill, &QAbstractButton::clicked, this, [this, id = segment.id] {
            setSelection(id);
            emit selectionWritten(id);
        });
        // Three pills take indexes 0, 1 and 2, which moves the spacing to 3, the stretch to 4 and
        // a trailing widget to 5.
        m_row->insertWidget(index++, pill);
        m_pills << pill;
    }
    updateVisibility();
}

void OlvexSegmentBar::updateVisibility()
{
    const bool shown = m_segments.size() >= 2;
    for (QWidget* pill : std::as_const(m_pills))
        pill->setVisible(shown);
    if (m_trailing)
        m_trailing->setVisible(shown);
    // The spacer between pills and trailing widget is the only other item; keep it out too.
    setSizePolicy(QSizePolicy::Preferred, shown ? QSizePolicy::Fixed : QSizePolicy::Ignored);
    // Hiding the children does not remove the spacing item, so the height is capped at 0 as well;
    // QWIDGETSIZE_MAX lifts the cap again.
    setMaximumHeight(shown ? QWIDGETSIZE_MAX : 0);
    updateGeometry();
}

} // namespace olvex
