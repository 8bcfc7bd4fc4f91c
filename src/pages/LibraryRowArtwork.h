#pragma once

#include "library/LibraryDisplay.h"
#include "library/Track.h"

#include <QAbstractButton>
#include <QImage>

#include <functional>

class QPainter;

namespace varnel {

class RowPictures;

// The substitute picture of a track or album without one: a rounded square on the surface
// colour with one of three soft two-colour gradients (top-leading to bottom-trailing) and the
// name's initials. Painted by the rows, cards and tiles of the library pages. Main thread.
namespace artwork_placeholder_tile {
void paint(QPainter& painter, const QRectF& rect, const artwork_placeholder::Style& style, double cornerRadius,
           const QFont& font, const QWidget* drawnIn);
// The style of a name trimmed of white space and line breaks.
artwork_placeholder::Style styleFor(const QString& name);
} // namespace artwork_placeholder_tile

// The 28-point picture at the start of a track row, as painted by the row delegates and by
// LibraryRowArtwork: the picture (scaled to fill) or the placeholder from the trimmed title,
// and while hovered a dark wash with the accent play glyph. Main thread.
void paintRowArtwork(QPainter& painter, const QRectF& rect, const Track& track, const QImage& picture, bool hovering,
                     const QWidget* drawnIn);

// The row picture as a widget, for rows built of widgets (the play-history rows): loads the
// track's picture through its own RowPictures and, given a play action, is the row's play
// button. Without one it is passive (clicks pass to the row) and hidden from accessibility.
class LibraryRowArtwork : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSide = 28;

    LibraryRowArtwork(const Track& track, std::function<void()> onPlay, QWidget* parent = nullptr,
                      RowPictures* pictures = nullptr);

    const Track& track() const { return m_track; }
    // Shows another track; a picture still coming for the former one is dropped.
    void setTrack(const Track& track);
    QImage picture() const;

    QSize sizeHint() const override { return QSize(kSide, kSide); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Track m_track;
    std::function<void()> m_onPlay;
    RowPictures* m_pictures;
    bool m_hovering = false;
};

} // namespace varnel
