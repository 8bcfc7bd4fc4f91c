#include "library/VideoThumbnailStore.h"

#include "library/AudioDecodeTier.h"
#include "library/LibraryDisplay.h"
#include "library/SecureModeState.h"
#include "library/VideoThumbnailEviction.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/ThreadHandOver.h"
#include "platform/UnjoinedPool.h"
#include "platform/media/FrameGrabber.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <atomic>

namespace varnel {

QString thumbnailKey(const QString& path, qint64 sizeBytes, qint64 modifiedSeconds)
{
    QByteArray text = path.toUtf8();
    text.append('\0');
    text.append(QByteArray::number(sizeBytes));
    text.append('\0');
    text.append(QByteArray::number(modifiedSeconds));
    return QStringLiteral("%1").arg(fnv1a64(text), 16, 16, QLatin1Char('0'));
}

double thumbnailCaptureSeconds(std::optional<double> durationSeconds)
{
    return std::max(1.0, durationSeconds.value_or(0) / 10.0);
}

namespace {

// Hands a worker's answer to the main thread. Through the application, never the store: the
// store may be deleted while the worker runs, so the answer checks for it there.
template <typename Call>
void postToStore(const void* channel, Call&& call)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        thread_hand_over::post(app, channel, std::forward<Call>(call));
}

} // namespace

VideoThumbnailStore& VideoThumbnailStore::shared()
{
    // A child of the application, so its renders are cancelled and waited for while the
    // application is torn down, not left running into the process's exit.
    static VideoThumbnailStore* instance = new VideoThumbnailStore(cacheDirectory(), QCoreApplication::instance());
    return *instance;
}

QString VideoThumbnailStore::cacheDirectory()
{
    return AppPaths::appSupportFile(QStringLiteral("thumbs"));
}

QImage VideoThumbnailStore::grabFrame(const QString& path)
{
    media::FrameGrabber grabber;
    if (!grabber.open(path))
        return {};
    return grabber.frameAt(thumbnailCaptureSeconds(grabber.durationSeconds()), QSize(kMaxSide, kMaxSide));
}

VideoThumbnailStore::VideoThumbnailStore(QString directory, QObject* parent, Renderer renderer)
    : QObject(parent), m_directory(std::move(directory)), m_renderer(renderer ? std::move(renderer) : grabFrame),
      m_pool(unjoined_pool::make(QStringLiteral("thumbnail-utility"), 6)), // three renders plus disk lookups
      m_gate(std::make_shared<RenderGate>())
{
    m_pool->setThreadPriority(QThread::LowPriority);
}

VideoThumbnailStore::~VideoThumbnailStore()
{
    // A render under way ends within moments on a disk that answers, and is let end before the
    // process does (a frame grab still running while the process ends may meet the media
    // framework torn down). One held by a disk that stopped answering would hold up quitting:
    // after a short bound the pool is let go of; what still runs owns its own copies and the
    // shared gate, and answers nobody.
    for (const RenderJob& job : std::as_const(m_renderJobs))
        *job.stop = true;
    m_pool->clear();
    m_pool->waitForDone(int(kEndWait.count()));
    unjoined_pool::abandon(m_pool);
}

quint64 VideoThumbnailStore::thumbnail(const QString& path, Callback done)
{
    const quint64 id = m_nextRequest++;
    if (!decode_tier::isVideoFile(path) || SecureModeState::shared().isActive()) {
        done({});
        return id;
    }
    const auto cached = m_images.constFind(path);
    if (cached != m_images.constEnd()) {
        done(*cached);
        return id;
    }
    m_requests.insert(id, Request{path, std::move(done), {}});

    const QString directory = m_directory;
    QPointer<VideoThumbnailStore> self(this);
    const void* channel = this;
    thread_hand_over::start(m_pool, channel, [self, channel, id, path, directory] {
        std::optional<QString> key;
        QByteArray bytes;
        const QFileInfo info(path);
        if (info.exists()) {
            const QDateTime modified = info.lastModified();
            key = thumbnailKey(path, info.size(), modified.isValid() ? modified.toSecsSinceEpoch() : 0);
            QFile file(directory + u'/' + *key + QStringLiteral(".jpg"));
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        }
        postToStore(channel, [self, id, key, bytes] {
            if (self)
                self->lookedUp(id, key, bytes);
        });
    });
    return id;
}

void VideoThumbnailStore::lookedUp(quint64 requestId, const std::optional<QString>& key, const QByteArray& bytes)
{
    const auto request = m_requests.constFind(requestId);
    if (request == m_requests.constEnd())
        return; // cancelled meanwhile
    if (!key) {
        answer(requestId, {});
        return;
    }
    if (!bytes.isEmpty()) {
        const QImage image = QImage::fromData(bytes, "JPEG");
        if (!image.isNull()) {
            remember(request->path, image);
            answer(requestId, image);
            return;
        }
        // A damaged cache file is replaced by a fresh render.
        QFile::remove(m_directory + u'/' + *key + QStringLiteral(".jpg"));
    }
    waitForRender(requestId, *key);
}

void VideoThumbnailStore::waitForRender(quint64 requestId, const QString& key)
{
    Request& request = m_requests[requestId];
    request.key = key;
    auto job = m_renderJobs.find(key);
    if (job == m_renderJobs.end()) {
        job = m_renderJobs.insert(key, RenderJob{std::make_shared<std::atomic<bool>>(false), {}});
        ++m_rendersStarted;
        startRender(key, request.path, job->stop);
    }
    job->waiters.append(requestId);
    ++m_renderWaiters[key];
}

void VideoThumbnailStore::startRender(const QString& key, const QString& path, const StopFlag& stop)
{
    const QString directory = m_directory;
    QPointer<VideoThumbnailStore> self(this);
    const std::shared_ptr<RenderGate> gate = m_gate;
    unjoined_pool::Pool* pool = m_pool;
    const Renderer renderer = m_renderer;
    const void* channel = this;
    // Everything here is the render's own copy; what it leaves behind on the pool thread (the
    // copies of this closure the gate and the pool keep) owns nothing the main thread writes.
    const auto render = [self, channel, key, path, stop, directory, gate, renderer] {
        QByteArray jpeg;
        bool trim = false;
        if (*stop) {
            trim = gate->release();
        } else {
            const QImage image = renderer(path);
            // The slot is given back before encoding and writing.
            trim = gate->release();
            if (!image.isNull()) {
                QBuffer buffer(&jpeg);
                buffer.open(QIODevice::WriteOnly);
                if (!image.save(&buffer, "JPEG", 80))
                    jpeg.clear();
            }
            if (!jpeg.isEmpty()) {
                AppPaths::ensureFolder(directory);
                AtomicFile::write(directory + u'/' + key + QStringLiteral(".jpg"), jpeg);
            }
        }
        if (trim)
            thumbnail_eviction::prune(directory, thumbnail_eviction::kFileLimit, thumbnail_eviction::kByteLimit);
        postToStore(channel, [self, key, stop, jpeg] {
            if (self)
                self->rendered(key, stop, jpeg);
        });
    };
    gate->acquire([pool, channel, render] { thread_hand_over::start(pool, channel, render); });
}

int VideoThumbnailStore::waitingCallers() const
{
    int total = 0;
    for (const int waiters : m_renderWaiters)
        total += waiters;
    return total;
}

void VideoThumbnailStore::rendered(const QString& key, const StopFlag& stop, const QByteArray& jpeg)
{
    const auto found = m_renderJobs.find(key);
    // A render whose last caller left has no job any more (a later one for the key may have
    // taken its place): no one waits for it.
    if (found == m_renderJobs.end() || found->stop != stop)
        return;
    const QList<quint64> waiters = std::move(found->waiters);
    m_renderJobs.erase(found);
    const QImage image = jpeg.isEmpty() ? QImage() : QImage::fromData(jpeg, "JPEG");
    for (const quint64 requestId : waiters) {
        const auto request = m_requests.constFind(requestId);
        if (request == m_requests.constEnd())
            continue; // cancelled; it left already
        leave(key);
        if (!image.isNull())
            remember(request->path, image);
        answer(requestId, image);
    }
}

void VideoThumbnailStore::leave(const QString& key)
{
    const auto waiters = m_renderWaiters.find(key);
    if (waiters == m_renderWaiters.end())
        return;
    if (*waiters > 1) {
        --*waiters;
        return;
    }
    m_renderWaiters.erase(waiters);
    const auto job = m_renderJobs.find(key);
    if (job != m_renderJobs.end()) {
        *job->stop = true;
        m_renderJobs.erase(job);
    }
}

void VideoThumbnailStore::cancel(quint64 requestId)
{
    const auto request = m_requests.find(requestId);
    if (request == m_requests.end())
        return;
    const QString key = request->key;
    m_requests.erase(request);
    if (!key.isEmpty())
        leave(key);
}

void VideoThumbnailStore::answer(quint64 requestId, const QImage& image)
{
    const auto request = m_requests.find(requestId);
    if (request == m_requests.end())
        return;
    Callback done = std::move(request->done);
    m_requests.erase(request);
    done(image);
}

void VideoThumbnailStore::remember(const QString& path, const QImage& image)
{
    if (m_images.size() >= kMemoryLimit)
        m_images.clear();
    m_images.insert(path, image);
}

} // namespace varnel
