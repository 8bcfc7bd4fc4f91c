/*
 * Paints a gold surface behind a content widget and moves a band of light across it. An endless
 * animation writes m_phase and asks for a repaint, and paintEvent works out the band's place from
 * it. Showing the widget starts the animation and hiding it stops it, so a hidden shimmer causes
 * no repaints.
 */
#include "shell/GoldShimmer.h"

#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace varnel {

using namespace olvex;

GoldShimmer::GoldShimmer(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_animation(new QVariantAnimation(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kGlowMargin, kGlowMargin, kGlowMargin, kGlowMargin);
    layout->addWidget(content);
    m_animation->setStartValue(kStartPhase);
    // The loop's jump from 1.5 back to -1.5 is unseen: the band's centre is then 1.5 widths from
    // the content's centre and its near edge 1.2, while the content ends at 0.5.
    m_animation->setEndValue(kEndPhase);
    m_animation->setDuration(kSweepMs);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_phase = value.toDouble();
        update();
    });
}

bool GoldShimmer::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void GoldShimmer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Reduced motion is tested here so that no animation starts, and again in paintEvent so that
    // no resting band is drawn.
    if (!OlvexMotion::reduceMotion() && !isAnimating())
        m_animation->start();
}

void GoldShimmer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
}

void GoldShimmer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The content sits kGlowMargin inside this widget, which leaves room for the glow.
    const QRectF shape = QRectF(m_content->geometry());
    const QColor gold = OlvexSemantic::gold.color(this);
    const QColor goldDeep = OlvexSemantic::goldDeep.color(this);
    paintSoftShadow(painter, shape, 6, 4, QPointF(0, 0), withOpacity(gold, 0.6));

    QLinearGradient fill(shape.topLeft(), shape.bottomRight());
    fill.setColorAt(0, gold);
    fill.setColorAt(0.5, gold);
    fill.setColorAt(1, goldDeep);
    fillRoundedRect(painter, shape, 6, fill);

    if (!OlvexMotion::reduceMotion()) {
        QPainterPath clip;
        clip.addRoundedRect(shape, 6, 6);
        painter.save();
        painter.setClipPath(clip);
        const double bandWidth = shape.width() * 0.6;
        // For content 100 wide at x = 4, phase 0.5 puts the centre at 54 + 50 = 104; the band, 60
        // wide, spans 74 to 134 and is clipped at 104.
        const double centreX = shape.center().x() + shape.width() * m_phase;
        const QRectF band(centreX - bandWidth / 2, shape.top(), bandWidth, shape.height());
        QLinearGradient light(band.topLeft(), band.topRight());
        light.setColorAt(0, QColor(255, 255, 255, 0));
        light.setColorAt(0.5, QColor(255, 255, 255, int(0.75 * 255)));
        light.setColorAt(1, QColor(255, 255, 255, 0));
        painter.setCompositionMode(QPainter::CompositionMode_Overlay);
        painter.fillRect(band, light);
        // Drops the clip and the overlay mode, so the outline is drawn whole and in its own
        // colour.
        painter.restore();
    }
    strokeRoundedRect(painter, shape, 6, QPen(withOpacity(gold, 0.6), 0.5));
}

} // namespace varnel
