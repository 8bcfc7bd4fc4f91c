// The video folder queue and the play modes.
#include "video/VideoSession.h"

#include "library/AudioDecodeTier.h"
#include "library/PathOrder.h"
#include "library/Track.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace varnel {
namespace {

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

void VideoSession::buildQueue(const Track& track, const QList<Track>& tracks, std::optional<double> resumeAt)
{
    const QList<Track> candidates = tracks.isEmpty() ? folderVideos(track) : tracks;
    PlaybackQueue<Track> queue;
    for (const Track& candidate : candidates) {
        if (decode_tier::isVideoFile(candidate.id) && !QFileInfo(candidate.id).isDir())
            queue.items.push_back(candidate);
    }
    const auto found = std::find_if(queue.items.begin(), queue.items.end(),
                                    [&](const Track& item) { return item.id == track.id; });
    if (found != queue.items.end()) {
        queue.currentIndex = found - queue.items.begin();
    } else {
        queue.items = {track};
        queue.currentIndex = 0;
    }
    m_queue = std::move(queue);
    arrangeQueue();
    load(track, resumeAt);
}

QList<Track> VideoSession::folderVideos(const Track& track) const
{
    const QDir folder = QFileInfo(track.id).dir();
    // Files only: a folder named like a video never enters the queue.
    const QStringList names = folder.entryList(QDir::Files | QDir::NoDotAndDotDot);
    QStringList videos;
    for (const QString& name : names) {
        if (decode_tier::isVideoFile(name))
            videos.append(name);
    }
    if (videos.isEmpty())
        return {};
    std::sort(videos.begin(), videos.end(), [](const QString& a, const QString& b) { return path_order::finderLess(a, b); });

    const bool secure = m_services.secureModeActive && m_services.secureModeActive();
    const QList<Track> known = secure ? (m_services.secureTracks ? m_services.secureTracks() : QList<Track>())
                                      : (m_services.libraryTracks ? m_services.libraryTracks() : QList<Track>());
    QHash<QString, const Track*> byID;
    byID.reserve(known.size());
    for (auto it = known.crbegin(); it != known.crend(); ++it)
        byID.insert(it->id, &*it); // the first of equal ids wins

    const QDateTime listedAt = m_services.now ? m_services.now() : QDateTime::currentDateTimeUtc();
    QList<Track> result;
    result.reserve(videos.size());
    for (const QString& name : videos) {
        const QString path = folder.filePath(name);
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
