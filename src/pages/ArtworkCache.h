#pragma once

#include "library/Track.h"
#include "platform/UnjoinedPool.h"

#include <QHash>
#include <QImage>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace varnel {

// The pictures embedded in media files, for the artwork tiles of the Now Playing page and the
// library pages. Remembers the answer for each path, "no picture" included, so a file's tags
// are read once while its entry lives. At most 64 entries: a store that finds more than 63
// empties the cache whole first. No disk cache, no network.
//
// The reads and decodes run on the cache's own worker threads; pictures are kept scaled so
// their longer side is at most 512 px (64 full-size covers would hold gigabytes). Answers and
// the dictionary live on the main thread. Lookups of a path already being read join that
// read; a read whose callers have all gone is dropped before it starts. Destroying the cache
// never waits for a read: one under way is abandoned (unjoined_pool) and its answer dropped.
class ArtworkCache : public QObject {
    Q_OBJECT
public:
    // Gives the encoded picture bytes of a file, empty when there is none. Runs on a worker.
    using Reader = std::function<QByteArray(const QString& path)>;
    // The picture, or a null image for "no picture".
    using Answer = std::function<void(const QImage& image)>;

    static constexpr qsizetype kMaxEntries = 64;
    static constexpr int kMaxSide = 512;
    static constexpr int kReadThreads = 2;

    explicit ArtworkCache(Reader reader, int readThreads = kReadThreads, QObject* parent = nullptr);
    ~ArtworkCache() override;

    // The process's cache over TrackArtwork::readEmbedded.
    static ArtworkCache& shared();

    // Answers for the track's id (its path; nothing else of the track is used). A held path
    // is answered before this returns; otherwise the answer comes later on the main thread,
    // and never once `receiver` is destroyed.
    void image(const Track& track, QObject* receiver, Answer answer);

    qsizetype entryCount() const { return m_entries.size(); }
    bool holds(const QString& path) const { return m_entries.contains(path); }

private:
    struct Waiter {
        QObject* receiver;
        Answer answer;
        QMetaObject::Connection receiverGone;
    };
    // One read of one path under way, shared with its worker.
    struct Read {
        std::atomic<bool> abandoned = false;
        std::vector<Waiter> waiters;
    };

    // What a worker answers through: the cache while it lives, none once it is destroyed.
    struct Link {
        std::mutex mutex;
        ArtworkCache* cache = nullptr;
    };
    // Queues `finish` on the cache, unless it is gone; any thread.
    static void postAnswer(const std::shared_ptr<Link>& link, const QString& path, const std::shared_ptr<Read>& read,
                           bool wasRead, const QImage& image);

    void receiverDestroyed(const QString& path, QObject* receiver);
    void finish(const QString& path, const std::shared_ptr<Read>& read, bool wasRead, const QImage& image);
    void store(const QString& path, const QImage& image);

    Reader m_reader;
    QHash<QString, QImage> m_entries;
    QHash<QString, std::shared_ptr<Read>> m_reads;
    std::shared_ptr<Link> m_link;
    unjoined_pool::Pool* m_pool; // owned until the destructor abandons it
};

} // namespace varnel
