#include "pages/ArtworkCache.h"

#include "library/TrackArtwork.h"

#include <QCoreApplication>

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
{
    m_pool.setMaxThreadCount(std::max(1, readThreads));
    m_pool.setObjectName(QStringLiteral("artwork-read"));
}

ArtworkCache::~ArtworkCache()
{
    // Workers post their answers to this object: none may outlive it.
    m_pool.clear();
    m_pool.waitForDone();
}

ArtworkCache& ArtworkCache::shared()
{
    // A child of the application, so its reads are waited for while the application is torn
    // down, not left running into the process's exit.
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

    m_pool.start([this, path, read, reader = m_reader] {
        if (read->abandoned) {
            QMetaObject::invokeMethod(this, [this, path, read] { finish(path, read, false, {}); }, Qt::QueuedConnection);
            return;
        }
        const QImage image = decodeScaled(reader(path));
        QMetaObject::invokeMethod(this, [this, path, read, image] { finish(path, read, true, image); }, Qt::QueuedConnection);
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
