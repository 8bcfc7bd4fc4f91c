/*
 * Drives three bars from three looping animations, whose values barHeight() turns into heights for
 * paintEvent(). refreshAnimations() is the one place that starts or stops them, and it runs on
 * setAnimating(), show and hide.
 */
#include "pages/PlayingBars.h"

#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace varnel {
namespace {

constexpr double kBarWidth = 2;
constexpr double kSpacing = 1.5;
constexpr double kFrameHeight = 11;

} // namespace

PlayingBars::PlayingBars(bool isAnimating, QWidget* parent)
    : QWidget(parent)
    , m_isAnimating(isAnimating)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (int index = 0; index < 3; ++index) {
        auto* animation = new QVariantAnimation(this);
        // 0 is the low height, 1 the high one; one loop is there and back again.
        animation->setKeyValueAt(0, 0.0);
        animation->setKeyValueAt(0.5, 1.0);
        animation->setKeyValueAt(1, 0.0);
        // A full loop there and back: 800, 1040 and 1280 ms for the three bars.
        animation->setDuration(int(2 * (400 + 120 * index)));
        // The curve eases the loop as a whole, not each half, so movement slows to nothing where
        // one loop joins the next.
        animation->setEasingCurve(QEasingCurve::InOutSine);
        animation->setLoopCount(-1);
        connect(animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        m_animations[std::size_t(index)] = animation;
    }
    setFixedSize(sizeHint());
}

QSize PlayingBars::sizeHint() const
{
    // Three bars and two gaps: 3 * 2 + 2 * 1.5 = 9 wide.
    return QSize(int(std::ceil(3 * kBarWidth + 2 * kSpacing)), int(kFrameHeight));
}

void PlayingBars::setAnimating(bool animating)
{
    if (m_isAnimating == animating)
        return;
    m_isAnimating = animating;
    refreshAnimations();
    update();
}

bool PlayingBars::isMoving() const
{
    // The animations are started and stopped together, so the first one answers for all.
    return m_animations[0]->state() == QAbstractAnimation::Running;
}

double PlayingBars::barHeight(int index) const
{
    const Heights heights = kHeights[std::size_t(index)];
    if (olvex::OlvexMotion::reduceMotion())
        return heights.high;
    if (!isMoving())
        return heights.low;
    const double amount = m_animations[std::size_t(index)]->currentValue().toDouble();
    // The high height may be the smaller number: bar 1 goes from 10 to 5, so an amount of 0.5
    // gives 7.5.
    return heights.low + (heights.high - heights.low) * amount;
}

void PlayingBars::refreshAnimations()
{
    // Qt has already updated isVisible() when the show and hide events arrive, so both handlers
    // can rely on this test.
    const bool run = m_isAnimating && isVisible() && !olvex::OlvexMotion::reduceMotion();
    for (QVariantAnimation* animation : m_animations) {
        if (run && animation->state() != QAbstractAnimation::Running)
            animation->start();
        else if (!run)
            animation->stop();
    }
}

void PlayingBars::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshAnimations();
}

void PlayingBars::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    refreshAnimations();
}

void PlayingBars::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = olvex::OlvexTheme::accent(this);
    const double top = (height() - kFrameHeight) / 2;
    for (int index = 0; index < 3; ++index) {
        const double barHeight = this->barHeight(index);
        // Bars grow both ways from the middle: one 10 high in the frame of 11 starts 0.5 below its
        // top.
        const QRectF bar(index * (kBarWidth + kSpacing), top + (kFrameHeight - barHeight) / 2, kBarWidth, barHeight);
        olvex::fillRoundedRect(painter, bar, kBarWidth / 2, color);
    }
}

} // namespace varnel
