/*
 * Shows a message with a single-shot timer that measures the hold and an animation that moves the
 * opacity. A new text raises the opacity and starts the timer, and the timeout lowers it again.
 * The text itself stays after the fade, because painting still needs it while the opacity falls.
 */
#include "sharedui/OlvexFlashLine.h"

#include "sharedui/OlvexCinema.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace olvex {

namespace {

constexpr int kFadeMs = 200;
constexpr double kPaddingX = 14;
constexpr double kPaddingY = 8;
constexpr double kRadius = 12;

QFont lineFont() { return olvexFont(14, QFont::Medium); }

} // namespace

OlvexFlashLine::OlvexFlashLine(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_fade(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_hold.setSingleShot(true);
    m_hold.setInterval(int(holdSeconds * 1000));
    connect(&m_hold, &QTimer::timeout, this, [this] { setShowing(false); });
    m_fade->setDuration(kFadeMs);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        update();
    });
    m_text = QStringLiteral("\n"); // differs from any text, so the first one always starts
    setText(text);
}

void OlvexFlashLine::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The size is fixed to sizeHint(), which depends on the text, so the layout has to ask for it
    // again.
    updateGeometry();
    // The empty path returns before start(), so a wait left from the previous text must end here.
    m_hold.stop();
    if (text.isEmpty()) {
        setShowing(false);
        return;
    }
    setShowing(true);
    m_hold.start();
}

void OlvexFlashLine::setShowing(bool showing)
{
    m_showing = showing;
    const double target = showing ? 1.0 : 0.0;
    m_fade->stop();
    // A line that isn't visible yet, as during construction, takes its final opacity without a
    // fade.
    if (OlvexMotion::reduceMotion() || !isVisible()) {
        m_opacity = target;
        update();
        return;
    }
    // Starting from the current opacity lets a new text that arrives during a fade-out brighten
    // from there.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(target);
    m_fade->start();
}

QSize OlvexFlashLine::sizeHint() const
{
    const QFontMetricsF metrics(lineFont());
    // Rounding up leaves room for the last fraction of a pixel: an advance of 100.2 gives 101 + 28
    // = 129.
    return QSizeF(std::ceil(metrics.horizontalAdvance(m_text)) + 2 * kPaddingX,
                  std::ceil(metrics.height()) + 2 * kPaddingY)
        .toSize();
}

void OlvexFlashLine::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0 || m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    fillRoundedRect(painter, rect(), kRadius, OlvexSemantic::cinemaStroke.color());
    strokeRoundedRectInside(painter, rect(), kRadius, QPen(OlvexCinema::hairline(), 1));
    painter.setFont(lineFont());
    painter.setPen(Qt::white);
    painter.drawText(QRectF(rect()).adjusted(kPaddingX, 0, -kPaddingX, 0), Qt::AlignCenter | Qt::TextSingleLine,
                     m_text);
}

} // namespace olvex
