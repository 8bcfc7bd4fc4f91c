// The video folder queue and the play modes. The folder is listed on a worker thread.
#include "video/VideoSession.h"

#include "library/AudioDecodeTier.h"
#include "library/PathOrder.h"
#include "library/Track.h"
#include "platform/UnjoinedPool.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace varnel {
namespace {

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The paths of the video files of `videoPath`'s folder, in Files order of their names; empty
// when the folder can't be listed. Blocking: worker threads only.
QStringList listFolderVideos(const QString& videoPath)
{
    const QDir folder = QFileInfo(videoPath).dir();
    // Files only: a folder named like a video never enters the queue.
    QStringList names = folder.entryList(QDir::Files | QDir::NoDotAndDotDot);
    names.removeIf([](const QString& name) { return !decode_tier::isVideoFile(name); });
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return path_order::finderLess(a, b); });
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : std::as_const(names))
        paths.append(folder.filePath(name));
    return paths;
}

// Those of `paths` that are no folder. Blocking: worker threads only.
QStringList withoutFolders(QStringList paths)
{
    paths.removeIf([](const QString& path) { return QFileInfo(path).isDir(); });
    return paths;
}

} // namespace

void VideoSession::buildQueue(const Track& track, const QList<Track>& tracks, std::optional<double> resumeAt)
{
    // The video loads at once in a queue of its own; the folder's videos (or the caller's
    // list) join it when the disk has answered, on the main thread.
    const quint64 generation = ++m_queueListingGeneration;
    m_isListingQueue = true;
    m_queue = {};
    m_queue.items = {track};
    m_queue.currentIndex = 0;

    QStringList candidates;
    QSet<QString> seen;
    for (const Track& candidate : tracks) {
        if (decode_tier::isVideoFile(candidate.id) && !seen.contains(candidate.id)) {
            seen.insert(candidate.id);
            candidates.append(candidate.id);
        }
    }
    // On a worker nobody waits for at quit: the folder, or a listed file, may lie on a disk
    // that stopped answering. The answer always comes through the main thread's event loop.
    static unjoined_pool::Pool* const listers = unjoined_pool::make(QStringLiteral("video-queue-listing"), 2);
    listers->start([self = QPointer<VideoSession>(this), generation, track, tracks, candidates] {
        const QStringList listed = tracks.isEmpty() ? listFolderVideos(track.id) : withoutFolders(candidates);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, track, tracks, listed] {
                if (self)
                    self->queueListed(generation, track, tracks, listed);
            },
            Qt::QueuedConnection);
    });
    load(track, resumeAt);
}

void VideoSession::queueListed(quint64 generation, const Track& track, const QList<Track>& tracks,
                               const QStringList& listed)
{
    // An answer for an earlier open, or for a video no longer loaded, is dropped.
    if (generation != m_queueListingGeneration)
        return;
    m_isListingQueue = false;
    if (!isLoaded(track.id)) {
        emit changed();
        return;
    }
    QList<Track> candidates;
    if (tracks.isEmpty()) {
        candidates = folderVideos(listed);
    } else {
        const QSet<QString> kept(listed.cbegin(), listed.cend());
        for (const Track& candidate : tracks) {
            if (kept.contains(candidate.id))
                candidates.append(candidate);
        }
    }
    PlaybackQueue<Track> queue;
    for (const Track& candidate : std::as_const(candidates)) {
        if (decode_tier::isVideoFile(candidate.id))
            queue.items.push_back(candidate);
    }
    const auto found = std::find_if(queue.items.begin(), queue.items.end(),
                                    [&](const Track& item) { return item.id == track.id; });
    // Not found (the folder can't be read, or the list lacks the video): it stays alone.
    if (found != queue.items.end()) {
        queue.currentIndex = found - queue.items.begin();
        m_queue = std::move(queue);
        arrangeQueue();
    }
    emit changed();
}

QList<Track> VideoSession::folderVideos(const QStringList& listed) const
{
    if (listed.isEmpty())
        return {};
    const bool secure = m_services.secureModeActive && m_services.secureModeActive();
    const QList<Track> known = secure ? (m_services.secureTracks ? m_services.secureTracks() : QList<Track>())
                                      : (m_services.libraryTracks ? m_services.libraryTracks() : QList<Track>());
    QHash<QString, const Track*> byID;
    byID.reserve(known.size());
    for (auto it = known.crbegin(); it != known.crend(); ++it)
        byID.insert(it->id, &*it); // the first of equal ids wins

    const QDateTime listedAt = m_services.now ? m_services.now() : QDateTime::currentDateTimeUtc();
    QList<Track> result;
    result.reserve(listed.size());
    for (const QString& path : listed) {
        if (const Track* match = byID.value(path)) {
            result.append(*match);
            continue;
        }
        result.append(standaloneTrack(path, listedAt));
    }
    return result;
}

void VideoSession::arrangeQueue()
{
    const Track* current = m_queue.current();
    if (m_queue.count() < 2 || !current)
        return;
    if (m_playMode == VideoPlayMode::Shuffle) {
        m_queue.shuffleKeepingCurrent();
    } else {
        const QString currentID = current->id;
        std::stable_sort(m_queue.items.begin(), m_queue.items.end(), [](const Track& a, const Track& b) {
            return path_order::finderLess(fileName(a.id), fileName(b.id));
        });
        const auto found = std::find_if(m_queue.items.begin(), m_queue.items.end(),
                                        [&](const Track& item) { return item.id == currentID; });
        m_queue.currentIndex = found != m_queue.items.end() ? found - m_queue.items.begin() : 0;
        m_queue.repeatMode = RepeatMode::Off;
    }
}

void VideoSession::setPlayMode(VideoPlayMode mode)
{
    m_playMode = mode;
    if (m_services.defaults)
        m_services.defaults->setString(QString::fromLatin1(video_keys::kPlayMode), rawValue(mode));
    arrangeQueue();
    emit changed();
}

void VideoSession::next()
{
    stepQueue(&PlaybackQueue<Track>::advance);
}

void VideoSession::previous()
{
    stepQueue(&PlaybackQueue<Track>::goBack);
}

void VideoSession::stepQueue(std::optional<Track> (PlaybackQueue<Track>::*move)())
{
    if (const std::optional<Track> item = (m_queue.*move)())
        load(*item, std::nullopt);
}

void VideoSession::playQueueItem(qint64 index)
{
    if (index < 0 || index >= m_queue.count())
        return;
    m_queue.currentIndex = index;
    load(m_queue.items[size_t(index)], std::nullopt);
}

std::optional<QString> VideoSession::queuePositionText() const
{
    if (!m_queue.currentIndex || m_queue.count() < 2)
        return std::nullopt;
    return QString::number(*m_queue.currentIndex + 1) + QStringLiteral(" of ") + QString::number(m_queue.count());
}

bool VideoSession::hasNext() const
{
    return m_queue.currentIndex && *m_queue.currentIndex + 1 < m_queue.count();
}

} // namespace varnel
