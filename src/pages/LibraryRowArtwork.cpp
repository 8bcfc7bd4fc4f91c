/*
 * Paints the small square picture of a track row and wraps the same painting in a button widget.
 * The free functions hold all the drawing, so row delegates and the widget look alike: the track's
 * picture if there is one, else a gradient tile with initials. The widget adds only hover state,
 * picture lookups and clicks. Each paint asks RowPictures again, and its change signal triggers
 * the repaint that swaps the placeholder for the picture.
 */
#include "pages/LibraryRowArtwork.h"

#include "pages/RowPictures.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace varnel {

using namespace olvex;

namespace artwork_placeholder_tile {

void paint(QPainter& painter, const QRectF& rect, const artwork_placeholder::Style& style, double cornerRadius,
           const QFont& font, const QWidget* drawnIn)
{
    const QColor accent = OlvexTheme::accent(drawnIn);
    const QColor gold = OlvexSemantic::gold.color(drawnIn);
    const QColor secondary = OlvexSemantic::textSecondary.color(drawnIn);
    // These colours are partly transparent, so they tint what lies beneath; the opaque look comes
    // from the surface fill painted before the gradient.
    const std::pair<QColor, QColor> gradients[3] = {
        {withOpacity(accent, 0.32), withOpacity(gold, 0.20)},
        {withOpacity(gold, 0.26), withOpacity(secondary, 0.20)},
        {withOpacity(secondary, 0.28), withOpacity(accent, 0.18)},
    };
    // Wraps any index onto the three pairs: 4 gives 4 % 3 = 1, the gold to secondary pair, and -4
    // gives the same.
    const auto& [first, second] = gradients[std::abs(style.gradientIndex) % 3];
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fillRoundedRect(painter, rect, cornerRadius, OlvexTheme::surface(drawnIn));
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, first);
    gradient.setColorAt(1, second);
    fillRoundedRect(painter, rect, cornerRadius, gradient);
    painter.setFont(font);
    painter.setPen(OlvexTheme::textPrimary(drawnIn));
    painter.drawText(rect, Qt::AlignCenter, style.initials);
    painter.restore();
}

artwork_placeholder::Style styleFor(const QString& name)
{
    return artwork_placeholder::style(name.trimmed());
}

} // namespace artwork_placeholder_tile

void paintRowArtwork(QPainter& painter, const QRectF& rect, const Track& track, const QImage& picture, bool hovering,
                     const QWidget* drawnIn)
{
    constexpr double kRadius = 4;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, kRadius, kRadius);
    // The clip is set before anything is painted, so the picture and the wash both keep the
    // rounded corners. The restore at the end lifts it for the caller.
    painter.setClipPath(clip);
    fillRoundedRect(painter, rect, kRadius, OlvexTheme::surface(drawnIn));
    if (!picture.isNull()) {
        // Scaled to fill, keeping the aspect ratio; the clip cuts the overflow.
        const QSizeF size = QSizeF(picture.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        // Centred on the square: a 200 by 100 picture in a 28 by 28 square becomes 56 by 28, and
        // 14 points are cut at each side.
        painter.drawImage(QRectF(rect.center() - QPointF(size.width() / 2, size.height() / 2), size), picture);
    } else {
        artwork_placeholder_tile::paint(painter, rect, artwork_placeholder_tile::styleFor(track.title), kRadius,
                                        olvexFont(11, QFont::DemiBold, OlvexFontDesign::rounded), drawnIn);
    }
    if (hovering) {
        fillRoundedRect(painter, rect, kRadius, QColor(0, 0, 0, int(0.45 * 255)));
        // Half the glyph's 12-point side is taken off the centre, which puts the glyph in the
        // middle for any size of rect.
        const QRectF glyph(rect.center() - QPointF(6, 6), QSizeF(12, 12));
        OlvexIcons::paint(painter, glyph, OlvexSymbol("play.fill"), OlvexTheme::accent(drawnIn));
    }
    painter.restore();
}

LibraryRowArtwork::LibraryRowArtwork(const Track& track, std::function<void()> onPlay, QWidget* parent,
                                     RowPictures* pictures)
    : QAbstractButton(parent)
    , m_track(track)
    , m_onPlay(std::move(onPlay))
    , m_pictures(pictures ? pictures : new RowPictures(RowPictures::sharedSources(), this))
{
    setFixedSize(kSide, kSide);
    setAttribute(Qt::WA_Hover);
    if (m_onPlay) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Play ") + track.title);
        connect(this, &QAbstractButton::clicked, this, [this] { m_onPlay(); });
    } else {
        // Passive: clicks reach the row beneath; hover is tracked by enter and leave alone.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QString());
    }
    // The pictures object may be shared with other rows, so changes for other ids are ignored
    // rather than repainting this one.
    connect(m_pictures, &RowPictures::pictureChanged, this, [this](const QString& id) {
        if (id == m_track.id)
            update();
    });
}

void LibraryRowArtwork::setTrack(const Track& track)
{
    // Runs before m_track is overwritten, because the former id is needed. A new version of the
    // same track keeps its picture.
    if (track.id != m_track.id)
        m_pictures->forget(m_track.id);
    m_track = track;
    update();
}

QImage LibraryRowArtwork::picture() const
{
    return m_pictures->picture(m_track);
}

void LibraryRowArtwork::paintEvent(QPaintEvent*)
{
    // A null picture is fine here: paintRowArtwork then draws the placeholder.
    QPainter painter(this);
    paintRowArtwork(painter, QRectF(rect()), m_track, m_pictures->picture(m_track), m_hovering, this);
}

void LibraryRowArtwork::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void LibraryRowArtwork::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

} // namespace varnel

namespace varnel {

void LibraryRowArtwork::mousePressEvent(QMouseEvent* event)
{
    // Without a play action the base class must not see the press, since a button accepts it and
    // the row would never get it.
    if (m_onPlay)
        QAbstractButton::mousePressEvent(event);
    else
        event->ignore(); // the row beneath takes the click
}

void LibraryRowArtwork::mouseReleaseEvent(QMouseEvent* event)
{
    // Must follow the same rule as the press, so that both halves of a click go to the same
    // widget.
    if (m_onPlay)
        QAbstractButton::mouseReleaseEvent(event);
    else
        event->ignore();
}

} // namespace varnel
