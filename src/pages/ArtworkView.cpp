/*
 * Paints one track's picture, or a note glyph, on a rounded tile of fixed size. setTrack records
 * the id and asks the cache; the answer arrives through a callback that stores the image and
 * schedules a repaint, and paintEvent draws from that stored image alone.
 */
#include "pages/ArtworkView.h"

#include "pages/ArtworkCache.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace varnel {
namespace {
constexpr double kRadius = 12;
constexpr double kGlyphSide = 76;
} // namespace

ArtworkView::ArtworkView(ArtworkCache& cache, QWidget* parent)
    : QWidget(parent)
    , m_cache(cache)
{
    setFixedSize(kSide + 2 * kShadowMargin, kSide + 2 * kShadowMargin);
}

QRect ArtworkView::tileRect() const
{
    return QRect(kShadowMargin, kShadowMargin, kSide, kSide);
}

void ArtworkView::setTrack(const Track& track)
{
    if (track.id == m_trackID)
        return;
    // Recorded before the cache is asked: a held path is answered inside image(), and the callback
    // drops an answer whose id is not the recorded one.
    m_trackID = track.id;
    const QString asked = track.id;
    m_cache.image(track, this, [this, asked](const QImage& image) {
        // A slow answer for an earlier track must not replace the picture of the newer one.
        if (asked != m_trackID)
            return;
        m_image = image;
        update();
    });
}

void ArtworkView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF tile = tileRect();
    olvex::paintSoftShadow(painter, tile, kRadius, 34, QPointF(0, 10), olvex::withOpacity(olvex::OlvexTheme::accent(this), 0.25));
    olvex::fillRoundedRect(painter, tile, kRadius, olvex::OlvexTheme::surface(this));
    if (!m_image.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(tile, kRadius, kRadius);
        painter.save();
        painter.setClipPath(clip);
        // Fill: scale to cover the tile, centred, the overflow cut off.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
        // A 600 × 300 picture becomes 520 × 260 here; once centred, 130 px hang over on the left
        // and on the right, and the clip cuts them off.
        QRectF target(QPointF(0, 0), scaled);
        target.moveCenter(tile.center());
        painter.drawImage(target, m_image);
        painter.restore();
    } else {
        QRectF glyph(0, 0, kGlyphSide, kGlyphSide);
        glyph.moveCenter(tile.center());
        olvex::OlvexIcons::paint(painter, glyph, olvex::OlvexSymbol("music.note"), olvex::withOpacity(olvex::OlvexTheme::accent(this), 0.7));
    }
    olvex::strokeRoundedRectInside(painter, tile, kRadius, QPen(olvex::OlvexTheme::border(this), 1));
}

} // namespace varnel
