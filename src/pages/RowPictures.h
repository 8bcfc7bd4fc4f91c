#pragma once

#include "library/Track.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

namespace varnel {

// The pictures of the rows a page shows now: a track's embedded artwork, or for a video
// without one its thumbnail. A row asks when it is painted; the first ask starts the load and
// later ones get what has arrived (a null image: the placeholder). Rows that leave the screen
// are forgotten with forgetAllBut(), which cancels their loads; a late answer for a forgotten
// or reloaded row is dropped, so it never replaces the picture of the track shown now.
//
// Main thread only.
class RowPictures : public QObject {
    Q_OBJECT
public:
    // Where pictures come from; the defaults are ArtworkCache::shared() and
    // VideoThumbnailStore::shared(). `artwork` answers on the main thread and never once the
    // receiver is gone; `thumbnail` answers once unless cancelled.
    struct Sources {
        std::function<void(const Track& track, QObject* receiver, std::function<void(const QImage&)> answer)> artwork;
        std::function<quint64(const QString& path, std::function<void(const QImage&)> answer)> thumbnail;
        std::function<void(quint64 request)> cancelThumbnail;
    };
    static Sources sharedSources();

    explicit RowPictures(Sources sources = sharedSources(), QObject* parent = nullptr);
    ~RowPictures() override;

    // The picture loaded for the track (null while loading or when it has none); the first
    // call for a track starts its load.
    QImage picture(const Track& track);
    // Forgets every track but those in `shown`, cancelling their loads.
    void forgetAllBut(const QSet<QString>& shown);
    void forget(const QString& id);
    qsizetype heldCount() const { return m_entries.size(); }
    bool holds(const QString& id) const { return m_entries.contains(id); }

signals:
    // A picture arrived for the track with this id.
    void pictureChanged(const QString& id);

private:
    struct Entry;

    void askThumbnail(const QString& id, const std::shared_ptr<Entry>& entry);

    Sources m_sources;
    QHash<QString, std::shared_ptr<Entry>> m_entries;
};

} // namespace varnel
