/*
 * Paints a button from a palette chosen by its style and from two eased values, one for hover and
 * one for press. Enter and leave events and the pressed and released signals only set the targets
 * of those values; the paint event reads their current state and turns it into a wash and a
 * shrink. The style also decides the font weight, so the constructor and the style setter both
 * renew the font, which the size hint and the painting then share.
 */
#include "sharedui/OlvexButton.h"

#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace olvex {

namespace {

// The platform's gray that replaces the fill of a disabled button.
const QColor kDisabledGray(142, 142, 147);
constexpr double kDisabledFillOpacity = 0.22;
constexpr double kPressShadeOpacity = 0.16;
constexpr double kDisabledBorderOpacity = 0.4;
constexpr int kPressEaseMs = 100;

} // namespace

OlvexButtonPalette buttonPalette(OlvexButtonStyle style, const QWidget* w)
{
    const QColor white(Qt::white);
    switch (style) {
    case OlvexButtonStyle::primary:
        return {OlvexSemantic::accentFill.color(w), OlvexSemantic::onAccent.color(w), withOpacity(white, 0.18), 0.14,
                QFont::DemiBold};
    case OlvexButtonStyle::secondary:
        return {withOpacity(OlvexSemantic::surface.color(w), 0.6), OlvexSemantic::textPrimary.color(w),
                OlvexSemantic::border.color(w), 0.12, QFont::Medium};
    case OlvexButtonStyle::tertiary:
        return {Qt::transparent, OlvexSemantic::textPrimary.color(w), OlvexSemantic::border.color(w), 0.1,
                QFont::Normal};
    case OlvexButtonStyle::danger:
        return {OlvexSemantic::danger.color(w), OlvexSemantic::onDanger.color(w), withOpacity(white, 0.16), 0.14,
                QFont::Medium};
    }
    // Reached only with a value outside the enumeration; the result has invalid colours and no
    // border.
    return {};
}

OlvexButton::OlvexButton(const QString& text, OlvexButtonStyle style, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_hover(this)
    , m_press(this, kPressEaseMs)
{
    setText(text);
    setFont(labelFont());
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::pressed, this, [this] { m_press.setTarget(true); });
    connect(this, &QAbstractButton::released, this, [this] { m_press.setTarget(false); });
}

void OlvexButton::setText(const QString& text)
{
    QAbstractButton::setText(text);
    // The base class turns an ampersand into an Alt shortcut while setting the text, so the
    // shortcut is cleared after that call and not before. This also drops a shortcut the caller
    // had set, which must be set again after a text change.
    setShortcut(QKeySequence());
    updateGeometry();
}

void OlvexButton::setButtonStyle(OlvexButtonStyle style)
{
    m_style = style;
    // The size hint measures with the current font, so the new weight has to be in place before
    // the layout is told to ask again.
    setFont(labelFont());
    updateGeometry();
    update();
}

QFont OlvexButton::labelFont() const
{
    return textStyleFont(OlvexTextStyle::callout, buttonPalette(m_style, this).weight);
}

QSize OlvexButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounding up before adding the padding leaves the label enough room: an advance of 40.3 px
    // gives 41 + 28 = 69 px, and painting takes the 28 off again, leaving 41.
    return QSizeF(std::ceil(metrics.horizontalAdvance(text())) + 2 * kPaddingX,
                  std::ceil(metrics.height()) + 2 * kPaddingY)
        .toSize();
}

QSize OlvexButton::minimumSizeHint() const { return sizeHint(); }

void OlvexButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    m_hover.setTarget(true);
    QAbstractButton::enterEvent(event);
}

void OlvexButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    m_hover.setTarget(false);
    QAbstractButton::leaveEvent(event);
}

void OlvexButton::changeEvent(QEvent* event)
{
    // A button disabled in the middle of a press drops its press target here, so it does not come
    // back shrunk when enabled again.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        m_press.setTarget(false);
    QAbstractButton::changeEvent(event);
}

bool OlvexButton::hitButton(const QPoint& pos) const
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // Tests the centre of the pixel, so (0, 0) is tested at (0.5, 0.5), which lies outside the 7
    // px corner arc and misses. The shape ignores the press shrink, so a press near the edge stays
    // a hit while the button is drawn smaller.
    return shape.contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void OlvexButton::paintEvent(QPaintEvent*)
{
    const OlvexButtonPalette palette = buttonPalette(m_style, this);
    const bool enabled = isEnabled();
    const bool pressed = enabled && isDown();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // This multiplies with the opacities used below: the disabled fill ends at 0.55 × 0.22 =
    // 0.121.
    painter.setOpacity(enabled ? 1.0 : kDisabledOpacity);
    const QRectF box = rect();
    if (enabled && !OlvexMotion::reduceMotion()) {
        // Half way through a press the scale is 1 − 0.03 × 0.5 = 0.985. The two translations
        // around it keep the centre fixed, so the button shrinks in place and not towards its
        // top-left corner.
        const double scale = 1.0 - (1.0 - kPressedScale) * m_press.value();
        painter.translate(box.center());
        painter.scale(scale, scale);
        painter.translate(-box.center());
    }

    fillRoundedRect(painter, box, kRadius, enabled ? palette.fill : withOpacity(kDisabledGray, kDisabledFillOpacity));
    if (enabled)
        fillRoundedRect(painter, box, kRadius, withOpacity(Qt::white, palette.hoverHighlight * m_hover.value()));
    if (pressed)
        fillRoundedRect(painter, box, kRadius, withOpacity(Qt::black, kPressShadeOpacity));
    if (palette.border) {
        const QColor border = enabled ? *palette.border : withOpacity(*palette.border, kDisabledBorderOpacity);
        strokeRoundedRectInside(painter, box, kRadius, flatPen(border, 1));
    }

    painter.setFont(font());
    painter.setPen(enabled ? palette.foreground : withOpacity(palette.foreground, kDisabledOpacity));
    const QRectF textBox = box.adjusted(kPaddingX, 0, -kPaddingX, 0);
    // Matters when the button is made narrower than its size hint: the label then ends in an
    // ellipsis instead of running over the padding.
    const QString label = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, textBox.width());
    painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, label);
}

} // namespace olvex
