/*
 * Lays out a fixed-height bar with two groups of widgets, and implements the chips that can go
 * into them. A chip is a button whose look and behaviour follow from its settings: whether an
 * action is set decides its cursor, keyboard focus and response to the mouse. Its size hint, text
 * box and symbol share one geometry, so they must be changed together. Text is elided at paint
 * time against the current width, and the tooltip makes the same comparison.
 */
#include "sharedui/OlvexStatusBar.h"

#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexMetrics.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace olvex {

namespace {

constexpr double kChipPaddingX = 8;
constexpr double kChipPaddingY = 4;
constexpr double kChipSpacing = 4;
constexpr double kChipFillOpacity = 0.12;
constexpr double kChipRadius = 4;

} // namespace

OlvexStatusBar::OlvexStatusBar(QWidget* parent)
    : QWidget(parent)
    , m_leading(new QHBoxLayout)
    , m_trailing(new QHBoxLayout)
{
    setFixedHeight(int(OlvexShellMetrics::statusBarHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(14);
    // The groups are created without a parent; adding them to the row below hands them over to it.
    for (QHBoxLayout* group : {m_leading, m_trailing}) {
        group->setContentsMargins(0, 0, 0, 0);
        group->setSpacing(14);
    }
    row->addLayout(m_leading);
    // The stretch takes the free space, which keeps the groups at opposite ends.
    row->addStretch(1);
    row->addLayout(m_trailing);
}

void OlvexStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), OlvexTheme::chrome(this));
}

OlvexStatusChip::OlvexStatusChip(const QString& text, const std::optional<QString>& systemImage, const QColor& tint,
                                 const std::optional<QString>& help, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_systemImage(systemImage)
    , m_tint(tint)
{
    setFont(OlvexType::font(OlvexType::captionSize, QFont::Normal));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The setters are used here so that the accessible name, tooltip, cursor and focus policy are
    // derived in the same way as on later changes.
    setChipText(text);
    setHelp(help);
    setAction(std::move(action));
    // Connected once: the lambda reads m_action at click time, so setAction() needs no
    // reconnecting. The check is needed because click() called from code does not go through
    // hitButton().
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void OlvexStatusChip::setChipText(const QString& text)
{
    setText(text);
    setShortcut(QKeySequence()); // the text is plain: no "&" mnemonic
    setAccessibleName(text);
    updateGeometry();
    update();
}

void OlvexStatusChip::setSystemImage(const std::optional<QString>& systemImage)
{
    m_systemImage = systemImage;
    updateGeometry();
    update();
}

void OlvexStatusChip::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

void OlvexStatusChip::setHelp(const std::optional<QString>& help) { setToolTip(plainToolTip(help.value_or(QString()))); }

void OlvexStatusChip::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    // Passing an empty function later turns the chip back into a passive label, out of the tab
    // order.
    setCursor(m_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_action ? Qt::TabFocus : Qt::NoFocus);
}

QSize OlvexStatusChip::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The symbol is a square as high as the text line. For text 40.2 wide and 14.3 high it takes
    // 15 + 4 = 19, and the chip is 41 + 19 + 16 = 76 by 15 + 8 = 23.
    const double icon = m_systemImage ? std::ceil(metrics.height()) + kChipSpacing : 0;
    return QSizeF(std::ceil(metrics.horizontalAdvance(text())) + icon + 2 * kChipPaddingX,
                  std::ceil(metrics.height()) + 2 * kChipPaddingY)
        .toSize();
}

bool OlvexStatusChip::hitButton(const QPoint& pos) const { return m_action && rect().contains(pos); }

void OlvexStatusChip::setElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    // A repaint is enough, since sizeHint() measures the whole text whatever the mode.
    update();
}

QRectF OlvexStatusChip::textBox() const
{
    // Mirrors sizeHint(): at the hinted width of 76 the text starts at 8 + 19 = 27 and has 76 - 27
    // - 8 = 41 left, just what it needs, so nothing is cut.
    double x = kChipPaddingX;
    if (m_systemImage)
        x += std::ceil(QFontMetricsF(font()).height()) + kChipSpacing;
    return QRectF(x, 0, width() - x - kChipPaddingX, height());
}

QString OlvexStatusChip::shownText() const
{
    return QFontMetricsF(font()).elidedText(text(), m_elideMode, textBox().width());
}

bool OlvexStatusChip::event(QEvent* event)
{
    // The help stands; without it, the whole text while it is cut short.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        // Differing strings mean that eliding took place.
        if (shownText() != text())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), plainToolTip(text()), this);
        else
            event->ignore();
        // The event counts as handled here, but when ignored above Qt still offers it to the
        // parent widget.
        return true;
    }
    return QAbstractButton::event(event);
}

void OlvexStatusChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    fillRoundedRect(painter, box, kChipRadius, withOpacity(m_tint, kChipFillOpacity));
    if (m_systemImage) {
        const double icon = std::ceil(QFontMetricsF(font()).height());
        OlvexIcons::paint(painter, QRectF(kChipPaddingX, (box.height() - icon) / 2, icon, icon), *m_systemImage, m_tint);
    }
    painter.setPen(m_tint);
    painter.drawText(textBox(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

} // namespace olvex
