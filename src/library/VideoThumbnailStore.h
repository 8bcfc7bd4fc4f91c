#pragma once

#include "library/RenderGate.h"
#include "platform/UnjoinedPool.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>


namespace varnel {

// The key of a video's thumbnail: FNV-1a 64 over "<path>\0<size>\0<mtime seconds>" as 16
// lower-case hex digits. Pure.
QString thumbnailKey(const QString& path, qint64 sizeBytes, qint64 modifiedSeconds);
// Where a thumbnail is taken: a tenth into the video, at least 1 s; 1 s without a duration.
double thumbnailCaptureSeconds(std::optional<double> durationSeconds);

// Small still images of library videos for the artwork tiles: from memory, else from a JPEG in
// the disk cache named after the key, else rendered through media::FrameGrabber (a tenth into
// the video, at least 1 s; at most 320x320). Renders of the same file share one job, at most
// three run at once, and every 25th finished render trims the disk cache. Audio gets nothing,
// and nothing is read, rendered or answered while Secure Mode is on.
//
// Threads: main thread only. File reads, renders and trims run on the store's utility pool and
// hand results back with queued calls.
class VideoThumbnailStore : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const QImage&)>;
    // Makes the still image of a video (at most kMaxSide on each side); a null image when it
    // can't. Runs on the store's pool, at most three at once.
    using Renderer = std::function<QImage(const QString& path)>;
    static constexpr int kMaxSide = 320;
    static constexpr int kMemoryLimit = 256;
    // How long the store's end waits for the lookups and renders under way.
    static constexpr std::chrono::milliseconds kEndWait{1000};

    // On cacheDirectory().
    static VideoThumbnailStore& shared();
    // AppPaths::appSupport() + "/thumbs".
    static QString cacheDirectory();

    // `renderer` defaults to grabFrame (tests pass their own).
    explicit VideoThumbnailStore(QString directory, QObject* parent = nullptr, Renderer renderer = {});
    // A frame a tenth into the video (at least 1 s) through media::FrameGrabber.
    static QImage grabFrame(const QString& path);
    ~VideoThumbnailStore() override;

    QString directory() const { return m_directory; }

    // Asks for the thumbnail of `path`. `done` runs once on the main thread with the image, or
    // with a null image when there is none; it runs before this returns when the answer is
    // known at once (not a video, Secure Mode, in memory). Returns a request id for cancel().
    quint64 thumbnail(const QString& path, Callback done);
    // The caller no longer wants the answer: its callback won't run. The last caller of a
    // render cancels it.
    void cancel(quint64 requestId);

    // For tests: number of renders started, and keys with a render job.
    int rendersStarted() const { return m_rendersStarted; }
    int pendingRenderJobs() const { return int(m_renderJobs.size()); }
    int waitingCallers() const;

private:
    struct Request {
        QString path;
        Callback done;
        QString key; // set once the request waits on a render
    };
    // Set on the main thread when a render's last caller leaves; read by the render.
    using StopFlag = std::shared_ptr<std::atomic<bool>>;
    // A render in flight: main thread only. The render on the pool holds none of it, only its
    // own copies of the path and key and the shared stop flag, so the job's end is plainly
    // on the main thread (its answer or its last caller leaving).
    struct RenderJob {
        StopFlag stop;
        QList<quint64> waiters; // requests to answer
    };

    void lookedUp(quint64 requestId, const std::optional<QString>& key, const QByteArray& bytes);
    void waitForRender(quint64 requestId, const QString& key);
    void startRender(const QString& key, const QString& path, const StopFlag& stop);
    void rendered(const QString& key, const StopFlag& stop, const QByteArray& jpeg);
    void leave(const QString& key);
    void answer(quint64 requestId, const QImage& image);
    void remember(const QString& path, const QImage& image);

    const QString m_directory;
    const Renderer m_renderer;
    unjoined_pool::Pool* m_pool; // owned; let go of unwaited at destruction
    std::shared_ptr<RenderGate> m_gate; // shared with the renders still running
    quint64 m_nextRequest = 1;
    int m_rendersStarted = 0;
    QHash<quint64, Request> m_requests;
    QHash<QString, QImage> m_images;        // path -> image
    QHash<QString, RenderJob> m_renderJobs; // key -> job
    QHash<QString, int> m_renderWaiters;    // key -> callers waiting
};

} // namespace varnel
