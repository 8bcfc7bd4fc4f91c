#pragma once

#include "library/RenderGate.h"
#include "platform/UnjoinedPool.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace varnel {

// The secure browser's thumbnails: the first page of a PDF (fit in 360 × 480) and one frame of
// a video (fit in 480 × 480, at a tenth of its length but not before 1 s). Kept in memory only,
// never on disk, and emptied when Secure Mode closes.
//
// One render per key at a time, at most three at once (RenderGate), each on renderPool(), a
// pool nobody waits for: a render held by a disk that stopped answering never holds quit.
// The cache holds at most `byteLimit` bytes of pixels; the least recently used go first.
// Emptying the cache drops the renders still waiting for a slot (they read no file), and a
// render already running stores nothing, so no private picture outlives its session. The
// gate and the session number live as long as the last render that uses them, which may
// outlive the cache. Main thread.
class SecureThumbs : public QObject {
    Q_OBJECT
public:
    using Renderer = std::function<QImage(const QString& path)>;

    static constexpr qint64 kDefaultByteLimit = qint64(256) << 20;
    static constexpr QSize kPdfSize{360, 480};
    static constexpr QSize kVideoSize{480, 480};

    static SecureThumbs& shared();
    // The renderers run on pool threads; a null image means the render failed.
    explicit SecureThumbs(Renderer video = &renderVideo, Renderer pdf = &renderPdf, qint64 byteLimit = kDefaultByteLimit,
                          QObject* parent = nullptr);
    ~SecureThumbs() override;

    // The stored picture of `key` (a file's absolute path), marked as used now.
    std::optional<QImage> image(const QString& key);
    // Starts a render unless the key is stored or being rendered. Returns at once.
    void requestVideo(const QString& path);
    void requestPDF(const QString& path);
    // Forgets every picture and every render in flight.
    void clear();

    bool isInFlight(const QString& key) const { return m_inFlight.contains(key); }
    qint64 storedBytes() const { return m_bytes; }

    // Where a video's frame is taken: a tenth of `duration`, at least 1 s (1 s when unknown).
    static double videoFrameSeconds(std::optional<double> durationSeconds);
    // The pool the renders run on (kept for the whole process, never waited for at quit).
    static unjoined_pool::Pool* renderPool();
    static QImage renderVideo(const QString& path);
    static QImage renderPdf(const QString& path);

signals:
    void imageStored(const QString& key);

private:
    // What the cache shares with its renders: the gate, which session of the cache is
    // current (clear() starts a new one) and the cache itself while it lives.
    struct Renders {
        RenderGate gate{3};
        std::mutex mutex; // guards the two below
        std::uint64_t session = 0;
        SecureThumbs* owner = nullptr;

        bool isCurrent(std::uint64_t renderSession);
        // Hands a finished render to the owner's main thread, unless the owner is gone or
        // its session has ended.
        void deliver(std::uint64_t renderSession, const QString& key, QImage image);
    };

    void request(const QString& key, const Renderer& renderer);
    void finishRender(std::uint64_t renderSession, const QString& key, QImage image);
    void store(const QString& key, QImage image);

    struct Entry {
        QImage image;
        std::list<QString>::iterator use;
    };

    Renderer m_video;
    Renderer m_pdf;
    const qint64 m_byteLimit;
    std::shared_ptr<Renders> m_renders;
    QHash<QString, Entry> m_images;
    std::list<QString> m_uses; // most recently used first
    qint64 m_bytes = 0;
    QSet<QString> m_inFlight;
    std::uint64_t m_session = 0; // the main thread's copy of m_renders->session
};

} // namespace varnel
