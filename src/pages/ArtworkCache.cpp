#include "pages/ArtworkCache.h"

#include "library/TrackArtwork.h"
#include "platform/UnjoinedPool.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace varnel {
namespace {

QImage decodeScaled(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return {};
    if (image.width() > ArtworkCache::kMaxSide || image.height() > ArtworkCache::kMaxSide)
        image = image.scaled(ArtworkCache::kMaxSide, ArtworkCache::kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

ArtworkCache::ArtworkCache(Reader reader, int readThreads, QObject* parent)
    : QObject(parent)
    , m_reader(std::move(reader))
    , m_link(std::make_shared<Link>())
    , m_pool(unjoined_pool::make(QStringLiteral("artwork-read"), readThreads))
{
    m_link->cache = this;
}

ArtworkCache::~ArtworkCache()
{
    // Never waits for a read: a file may take long, and quitting must not. Reads still under
    // way end on their own and find no cache to answer.
    {
        std::lock_guard lock(m_link->mutex);
        m_link->cache = nullptr;
    }
    for (const std::shared_ptr<Read>& read : std::as_const(m_reads)) {
        read->abandoned = true;
        read->waiters.clear(); // here, not on the worker that may hold the read last
    }
    unjoined_pool::abandon(m_pool);
}

void ArtworkCache::postAnswer(const std::shared_ptr<Link>& link, const QString& path, const std::shared_ptr<Read>& read,
                              bool wasRead, const QImage& image)
{
    // Under the lock the destructor takes, so the cache can't go between the check and the
    // post; a post it doesn't live to receive is dropped with it.
    std::lock_guard lock(link->mutex);
    if (ArtworkCache* cache = link->cache)
        QMetaObject::invokeMethod(cache, [cache, path, read, wasRead, image] { cache->finish(path, read, wasRead, image); },
                                  Qt::QueuedConnection);
}

ArtworkCache& ArtworkCache::shared()
{
    // A child of the application, so it goes with it; reads still under way are abandoned.
    static ArtworkCache* cache = new ArtworkCache(&TrackArtwork::readEmbedded, kReadThreads, QCoreApplication::instance());
    return *cache;
}

void ArtworkCache::image(const Track& track, QObject* receiver, Answer answer)
{
    const QString path = track.id;
    if (const auto held = m_entries.constFind(path); held != m_entries.constEnd()) {
        answer(*held);
        return;
    }
    std::shared_ptr<Read>& read = m_reads[path];
    const bool joining = read != nullptr;
    if (!joining)
        read = std::make_shared<Read>();
    const QMetaObject::Connection gone = connect(receiver, &QObject::destroyed, this,
                                                 [this, path](QObject* object) { receiverDestroyed(path, object); });
    read->waiters.push_back({receiver, std::move(answer), gone});
    if (joining)
        return;

    m_pool->start([link = m_link, path, read, reader = m_reader] {
        if (read->abandoned) {
            postAnswer(link, path, read, false, {});
            return;
        }
        postAnswer(link, path, read, true, decodeScaled(reader(path)));
    });
}

void ArtworkCache::receiverDestroyed(const QString& path, QObject* receiver)
{
    const auto found = m_reads.constFind(path);
    if (found == m_reads.constEnd())
        return;
    const std::shared_ptr<Read> read = *found;
    std::erase_if(read->waiters, [receiver](const Waiter& waiter) { return waiter.receiver == receiver; });
    if (read->waiters.empty()) {
        read->abandoned = true;
        m_reads.remove(path);
    }
}

void ArtworkCache::finish(const QString& path, const std::shared_ptr<Read>& read, bool wasRead, const QImage& image)
{
    if (wasRead)
        store(path, image);
    if (m_reads.value(path) == read)
        m_reads.remove(path);
    const std::vector<Waiter> waiters = std::move(read->waiters);
    read->waiters.clear();
    for (const Waiter& waiter : waiters) {
        disconnect(waiter.receiverGone);
        waiter.answer(image);
    }
}

void ArtworkCache::store(const QString& path, const QImage& image)
{
    if (m_entries.size() > kMaxEntries - 1)
        m_entries.clear();
    m_entries.insert(path, image);
}

} // namespace varnel
