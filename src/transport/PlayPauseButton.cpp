/*
 * Draws a round play/pause button and keeps its glyph, tooltip and accessible name in step with
 * one playing flag. setPlaying() changes the flag and asks for a repaint, and paintEvent() picks
 * the glyph from it through symbol(). Clicking doesn't flip the flag here; the new state has to
 * come in through setPlaying().
 */
#include "transport/PlayPauseButton.h"

#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QPainter>

namespace varnel {

PlayPauseButton::PlayPauseButton(double diameter, double glyphSize, bool glows, QWidget* parent)
    : QAbstractButton(parent)
    , m_diameter(diameter)
    , m_glyphSize(glyphSize)
    , m_glows(glows)
    , m_press(this)
{
    setPlaying(false);
}

QString PlayPauseButton::symbol() const
{
    return m_playing ? olvex::OlvexSymbol("pause.fill") : olvex::OlvexSymbol("play.fill");
}

void PlayPauseButton::setPlaying(bool playing)
{
    // An empty tooltip marks the constructor's call: the flag is already false then, so comparing
    // it alone would return before "Play" was set.
    const bool first = toolTip().isEmpty();
    if (playing == m_playing && !first)
        return;
    m_playing = playing;
    const QString word = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    setToolTip(word);
    setAccessibleName(word);
    update();
}

QSize PlayPauseButton::sizeHint() const
{
    // The glow spreads past the circle; the page size leaves room for it.
    const int side = qRound(m_diameter + (m_glows ? 2 * kGlowRadius : 0));
    // With a glow, a diameter of 40 gives 40 + 2 × 14 = 68.
    return {side, side};
}

void PlayPauseButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before any drawing, so glow, circle and glyph shrink together.
    m_press.apply(painter);
    QRectF circle(0, 0, m_diameter, m_diameter);
    circle.moveCenter(QRectF(rect()).center());
    const olvex::OlvexSignature signature = olvex::OlvexTheme::signature();
    if (m_glows) {
        olvex::paintSoftShadow(painter, circle, m_diameter / 2, kGlowRadius, QPointF(0, 0),
                               olvex::withOpacity(olvex::signatureAccent(signature).color(this), 0.5));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(olvex::signatureFill(signature).color(this));
    painter.drawEllipse(circle);
    QRectF glyph(0, 0, m_glyphSize, m_glyphSize);
    glyph.moveCenter(circle.center());
    olvex::OlvexIcons::paint(painter, glyph, symbol(), olvex::OlvexSemantic::canvas.color(this));
}

} // namespace varnel
