#pragma once

#include "library/Track.h"

#include <QImage>
#include <QWidget>

namespace varnel {

class ArtworkCache;

// The Now Playing artwork tile, 260 × 260: the track's embedded picture filling a rounded
// surface, or the "music.note" glyph while there is none, outlined and casting an accent
// shadow (drawn in the margins around the tile). A new track asks the cache once; the old
// picture stays until the answer comes. Main thread.
class ArtworkView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 260;
    static constexpr int kShadowMargin = 40;

    explicit ArtworkView(ArtworkCache& cache, QWidget* parent = nullptr);

    // Asks for the track's picture when its id differs from the shown one.
    void setTrack(const Track& track);
    QString trackID() const { return m_trackID; }
    const QImage& image() const { return m_image; }
    QRect tileRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ArtworkCache& m_cache;
    QString m_trackID;
    QImage m_image;
};

} // namespace varnel
