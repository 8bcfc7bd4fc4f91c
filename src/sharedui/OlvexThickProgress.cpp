/*
 * Draws a fixed-height progress capsule and keeps its accessible description in step with it. The
 * constructor and later changes both go through setValue(), which clamps, updates the description
 * and asks for a repaint.
 */
#include "sharedui/OlvexThickProgress.h"

#include "sharedui/OlvexCinema.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTokens.h"

#include <QPainter>

#include <cmath>

namespace olvex {

namespace {

double clampFraction(double value)
{
    if (value <= 0)
        return 0;
    if (value > 1)
        return 1;
    // Both painting and percentText() therefore test for NaN themselves.
    return value; // NaN stays NaN (neither comparison holds)
}

} // namespace

OlvexThickProgress::OlvexThickProgress(double value, QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setValue(value);
}

void OlvexThickProgress::setValue(double value)
{
    m_value = clampFraction(value);
    setAccessibleDescription(percentText());
    update();
}

QString OlvexThickProgress::percentText() const { return percentText(m_value); }

QString OlvexThickProgress::percentText(double value)
{
    // NaN is replaced before rounding, as llround() has no defined result for it. 0.125 gives 12.5
    // and reads "13 percent".
    const double fraction = std::isnan(value) ? 0.0 : clampFraction(value);
    return QStringLiteral("%1 percent").arg(std::llround(fraction * 100));
}

void OlvexThickProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    const double radius = track.height() / 2;
    fillRoundedRect(painter, track, radius, OlvexCinema::track());
    const double fraction = std::isnan(m_value) ? 0.0 : m_value;
    const double barWidth = fraction * track.width();
    if (barWidth <= 0)
        return;
    const QRectF bar(track.left(), track.top(), barWidth, track.height());
    // The gradient spans the filled part, not the track, so the bright end sits at the bar's tip
    // at any value.
    QLinearGradient gold(bar.topLeft(), bar.topRight());
    gold.setColorAt(0, OlvexSemantic::cinemaAccent.color());
    gold.setColorAt(1, OlvexSemantic::cinemaAccentBright.color());
    fillRoundedRect(painter, bar, radius, gold);
}

} // namespace olvex
