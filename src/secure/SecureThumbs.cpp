/*
 * Renders thumbnails on pool threads and caches them by path. A request that is neither stored nor
 * in flight waits at the gate, renders on the pool, and returns as a queued call to
 * finishRender(), which stores the picture and signals it. Each render carries the session number
 * it was requested under, checked before the file is read, at delivery and on arrival, so raising
 * that number in clear() disowns all earlier renders. Workers touch only the shared Renders; the
 * cache's own containers stay on its thread.
 */
#include "secure/SecureThumbs.h"

#include "platform/UnjoinedPool.h"
#include "platform/media/FrameGrabber.h"

#include <QPdfDocument>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace varnel {

SecureThumbs& SecureThumbs::shared()
{
    // Never deleted, so no destructor runs for it during static destruction at exit.
    static SecureThumbs* instance = new SecureThumbs();
    return *instance;
}

SecureThumbs::SecureThumbs(Renderer video, Renderer pdf, qint64 byteLimit, QObject* parent)
    : QObject(parent)
    , m_video(std::move(video))
    , m_pdf(std::move(pdf))
    , m_byteLimit(byteLimit)
    , m_renders(std::make_shared<Renders>())
{
    m_renders->owner = this;
}

SecureThumbs::~SecureThumbs()
{
    // Renders still waiting are dropped; running ones deliver nothing.
    const std::lock_guard lock(m_renders->mutex);
    m_renders->owner = nullptr;
    ++m_renders->session;
}

bool SecureThumbs::Renders::isCurrent(std::uint64_t renderSession)
{
    const std::lock_guard lock(mutex);
    return owner && session == renderSession;
}

void SecureThumbs::Renders::deliver(std::uint64_t renderSession, const QString& key, QImage image)
{
    // Posting under the lock: the owner can't be destroyed in between, and its end drops
    // what was posted to it.
    const std::lock_guard lock(mutex);
    if (!owner || session != renderSession)
        return;
    SecureThumbs* const target = owner;
    QMetaObject::invokeMethod(
        target, [target, renderSession, key, image = std::move(image)]() mutable { target->finishRender(renderSession, key, std::move(image)); },
        Qt::QueuedConnection);
}

// For example, 45 s gives 4.5 s and 6 s gives 1 s, as a tenth of it would be only 0.6 s.
double SecureThumbs::videoFrameSeconds(std::optional<double> durationSeconds)
{
    if (!durationSeconds || !std::isfinite(*durationSeconds))
        return 1.0;
    return std::max(1.0, *durationSeconds / 10.0);
}

QImage SecureThumbs::renderVideo(const QString& path)
{
    media::FrameGrabber grabber;
    if (!grabber.open(path))
        return {};
    return grabber.frameAt(videoFrameSeconds(grabber.durationSeconds()), kVideoSize);
}

QImage SecureThumbs::renderPdf(const QString& path)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1)
        return {};
    const QSizeF page = document.pagePointSize(0);
    if (page.isEmpty())
        return {};
    // A page of 612 × 792 points is scaled by 360/612, the smaller of the two ratios, to 360 × 466
    // pixels. Smaller pages are enlarged the same way.
    return document.render(0, page.scaled(kPdfSize, Qt::KeepAspectRatio).toSize());
}

std::optional<QImage> SecureThumbs::image(const QString& key)
{
    const auto found = m_images.find(key);
    if (found == m_images.end())
        return std::nullopt;
    // Splicing moves the list node without invalidating iterators, so the entry's own `use` stays
    // right.
    m_uses.splice(m_uses.begin(), m_uses, found->use);
    return found->image;
}

void SecureThumbs::requestVideo(const QString& path)
{
    request(path, m_video);
}

void SecureThumbs::requestPDF(const QString& path)
{
    request(path, m_pdf);
}

void SecureThumbs::request(const QString& key, const Renderer& renderer)
{
    if (m_images.contains(key) || m_inFlight.contains(key))
        return;
    // Marked before the gate is asked, so a repeated request for the key returns above even while
    // this one only waits.
    m_inFlight.insert(key);
    // The gate starts the render now or when a running one ends; it runs on the pool.
    m_renders->gate.acquire([renders = m_renders, session = m_session, key, renderer] {
        renderPool()->start([renders, session, key, renderer] {
            if (!renders->isCurrent(session)) {
                renders->gate.release(); // emptied while it waited: dropped unread
                return;
            }
            QImage rendered = renderer(key);
            renders->gate.release();
            renders->deliver(session, key, std::move(rendered));
        });
    });
}

unjoined_pool::Pool* SecureThumbs::renderPool()
{
    // As many threads as renders may run at once; the gate holds the rest back.
    static unjoined_pool::Pool* const pool = unjoined_pool::make(QStringLiteral("secure-thumb-renders"), 3);
    return pool;
}

void SecureThumbs::finishRender(std::uint64_t renderSession, const QString& key, QImage image)
{
    // Needed besides the check in deliver(): clear() may run after the call was posted but before
    // it arrives here.
    if (renderSession != m_session)
        return; // emptied meanwhile: the key is no longer in flight
    // Done for a failed render as well, so its key can be requested again.
    m_inFlight.remove(key);
    if (!image.isNull())
        store(key, std::move(image));
}

void SecureThumbs::store(const QString& key, QImage image)
{
    // The key can't be stored already, since request() turns stored keys away; a second list node
    // for it would upset the eviction.
    m_uses.push_front(key);
    m_bytes += image.sizeInBytes();
    m_images.insert(key, Entry{std::move(image), m_uses.begin()});
    // The newest picture stays even when it alone exceeds the limit. With a limit of 100 bytes,
    // storing 50 after 60 makes 110, so the older one goes and 50 remain.
    while (m_bytes > m_byteLimit && m_uses.size() > 1) {
        const QString oldest = m_uses.back();
        m_uses.pop_back();
        m_bytes -= m_images.take(oldest).image.sizeInBytes();
    }
    emit imageStored(key);
}

void SecureThumbs::clear()
{
    {
        const std::lock_guard lock(m_renders->mutex);
        // Raised under the lock because workers compare it there; the copy lets this thread read
        // it without locking.
        m_session = ++m_renders->session;
    }
    m_images.clear();
    m_uses.clear();
    m_bytes = 0;
    // Lets the same paths be requested at once in the new session, even while an old render of one
    // is still running.
    m_inFlight.clear();
}

} // namespace varnel
