/*
 * Loads the picture for a row on first request and announces it by signal when it arrives. The
 * first picture() call for a track makes an entry and asks for its artwork; a null answer for a
 * video leads on to a thumbnail request. Callbacks hold entries weakly and compare them with the
 * one now stored under the id, so an answer counts only for the entry that asked. Forgetting an
 * entry destroys its artwork receiver and cancels a waiting thumbnail.
 */
#include "pages/RowPictures.h"

#include "library/AudioDecodeTier.h"
#include "library/VideoThumbnailStore.h"
#include "pages/ArtworkCache.h"


namespace varnel {

struct RowPictures::Entry {
    QImage image;
    // Receives the artwork answer; deleting it drops an answer still on its way.
    std::unique_ptr<QObject> receiver = std::make_unique<QObject>();
    std::optional<quint64> thumbnailRequest;
};

RowPictures::Sources RowPictures::sharedSources()
{
    Sources sources;
    sources.artwork = [](const Track& track, QObject* receiver, std::function<void(const QImage&)> answer) {
        ArtworkCache::shared().image(track, receiver, std::move(answer));
    };
    sources.thumbnail = [](const QString& path, std::function<void(const QImage&)> answer) {
        return VideoThumbnailStore::shared().thumbnail(path, std::move(answer));
    };
    sources.cancelThumbnail = [](quint64 request) { VideoThumbnailStore::shared().cancel(request); };
    return sources;
}

RowPictures::RowPictures(Sources sources, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
{
}

RowPictures::~RowPictures()
{
    forgetAllBut({});
}

QImage RowPictures::picture(const Track& track)
{
    if (auto found = m_entries.constFind(track.id); found != m_entries.constEnd())
        return (*found)->image;
    // Stored before the artwork is asked for, so an answer that comes inside the call already
    // finds its entry in m_entries.
    auto entry = std::make_shared<Entry>();
    m_entries.insert(track.id, entry);
    const QString id = track.id;
    std::weak_ptr<Entry> weak = entry;
    m_sources.artwork(track, entry->receiver.get(), [this, id, weak](const QImage& image) {
        const std::shared_ptr<Entry> held = weak.lock();
        // An id forgotten and asked for again has a new Entry, so the pointers are compared, not
        // just the id.
        if (!held || m_entries.value(id) != held)
            return;
        if (!image.isNull()) {
            held->image = image;
            emit pictureChanged(id);
            return;
        }
        if (decode_tier::isVideoFile(id))
            askThumbnail(id, held);
    });
    return entry->image;
}

void RowPictures::askThumbnail(const QString& id, const std::shared_ptr<Entry>& entry)
{
    std::weak_ptr<Entry> weak = entry;
    // Set when the answer has come, at once inside the call or later on the main thread.
    auto answered = std::make_shared<bool>(false);
    const quint64 request = m_sources.thumbnail(id, [this, id, weak, answered](const QImage& image) {
        *answered = true;
        const std::shared_ptr<Entry> held = weak.lock();
        if (!held || m_entries.value(id) != held)
            return;
        held->thumbnailRequest.reset();
        if (!image.isNull()) {
            held->image = image;
            emit pictureChanged(id);
        }
    });
    // Only a request still waiting can be cancelled.
    if (!*answered)
        entry->thumbnailRequest = request;
}

void RowPictures::forget(const QString& id)
{
    // The entry leaves the map first; its receiver goes with the last shared pointer.
    const std::shared_ptr<Entry> entry = m_entries.take(id);
    if (entry && entry->thumbnailRequest)
        m_sources.cancelThumbnail(*entry->thumbnailRequest);
}

void RowPictures::forgetAllBut(const QSet<QString>& shown)
{
    // The keys are copied because forget() removes from m_entries during the loop.
    const QList<QString> ids = m_entries.keys();
    for (const QString& id : ids)
        if (!shown.contains(id))
            forget(id);
}

} // namespace varnel
