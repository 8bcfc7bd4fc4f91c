/*
 * Turns pointer positions into a gain in half steps and paints the slider from it. A left press or
 * drag goes through editAt, which maps y with valueAt, stores the result with setValue and then
 * emits valueEdited. setValue itself emits nothing, so the owner can set the value back from that
 * signal without starting a loop.
 */
#include "pages/VerticalGainSlider.h"

#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace varnel {
namespace {
constexpr double kTrackWidth = 4;
constexpr double kKnob = 11;
} // namespace

VerticalGainSlider::VerticalGainSlider(double lower, double upper, QWidget* parent)
    : QWidget(parent)
    , m_lower(lower)
    , m_upper(upper)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

double VerticalGainSlider::valueAt(double y, double height, double lower, double upper)
{
    // A height of zero counts as the top and gives the upper bound, with no division. For bounds
    // -12 and 12 and a height of 120, y = 47 gives v = 2.6, and 5.2 rounded to 5 makes the result
    // 2.5.
    const double a = height > 0 ? y / height : 0;
    const double f = a <= 0 ? 1 : 1 - std::min(a, 1.0);
    const double v = lower + (upper - lower) * f;
    return std::round(2 * v) / 2;
}

void VerticalGainSlider::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void VerticalGainSlider::editAt(double y)
{
    const double value = valueAt(y, height(), m_lower, m_upper);
    setValue(value);
    emit valueEdited(value);
}

void VerticalGainSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        editAt(event->position().y());
}

void VerticalGainSlider::mouseMoveEvent(QMouseEvent* event)
{
    // A move event carries no single button, so the held buttons are tested.
    if (event->buttons() & Qt::LeftButton)
        editAt(event->position().y());
}

void VerticalGainSlider::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setValue(0);
    emit valueEdited(0);
}

void VerticalGainSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double h = height();
    const double centreX = width() / 2.0;
    const double span = m_upper - m_lower;
    // setValue stores values unclamped, so the limit is applied here; equal bounds put the knob in
    // the middle.
    const double t = span > 0 ? std::clamp((m_value - m_lower) / span, 0.0, 1.0) : 0.5;
    // Heights are measured from the bottom edge, as the layers are placed.
    const auto fromBottom = [h](double above, double height) { return QRectF(0, h - above - height, 0, height); };

    QRectF track = fromBottom(0, h);
    track.setLeft(centreX - kTrackWidth / 2);
    track.setWidth(kTrackWidth);
    painter.setBrush(QColor(255, 255, 255, qRound(255 * 0.1)));
    painter.drawRoundedRect(track, kTrackWidth / 2, kTrackWidth / 2);

    QRectF zero = fromBottom(h * 0.5, 1);
    zero.setLeft(centreX - 6);
    zero.setWidth(12);
    painter.setBrush(QColor(255, 255, 255, qRound(255 * 0.25)));
    painter.drawRect(zero);

    const double barHeight = std::max(std::abs(t - 0.5) * h, 2.0);
    // Between -12 and 12, a gain of -6 gives t = 0.25 and a bar from 0.25 h up to the middle.
    QRectF bar = fromBottom(t >= 0.5 ? h * 0.5 : t * h, barHeight);
    bar.setLeft(centreX - kTrackWidth / 2);
    bar.setWidth(kTrackWidth);
    painter.setBrush(olvex::withOpacity(olvex::OlvexTheme::accent(this), 0.85));
    painter.drawRoundedRect(bar, kTrackWidth / 2, kTrackWidth / 2);

    // The travel is shortened by the knob's own height, which keeps it whole at both ends.
    QRectF knob = fromBottom((h - kKnob) * t, kKnob);
    knob.setLeft(centreX - kKnob / 2);
    knob.setWidth(kKnob);
    olvex::paintSoftShadow(painter, knob, kKnob / 2, 2, QPointF(0, 1), QColor(0, 0, 0, qRound(255 * 0.4)));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

} // namespace varnel
