#include "secure/SecureThumbs.h"

#include "platform/media/FrameGrabber.h"

#include <QPdfDocument>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace varnel {

SecureThumbs& SecureThumbs::shared()
{
    static SecureThumbs* instance = new SecureThumbs();
    return *instance;
}

SecureThumbs::SecureThumbs(Renderer video, Renderer pdf, qint64 byteLimit, QObject* parent)
    : QObject(parent)
    , m_video(std::move(video))
    , m_pdf(std::move(pdf))
    , m_byteLimit(byteLimit)
{
}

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
    return document.render(0, page.scaled(kPdfSize, Qt::KeepAspectRatio).toSize());
}

std::optional<QImage> SecureThumbs::image(const QString& key)
{
    const auto found = m_images.find(key);
    if (found == m_images.end())
        return std::nullopt;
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
    m_inFlight.insert(key);
    const QPointer<SecureThumbs> self(this);
    const std::uint64_t generation = m_generation;
    RenderGate* gate = &m_gate;
    // The gate starts the render now or when a running one ends; it runs on the pool.
    m_gate.acquire([self, gate, key, renderer, generation] {
        QThreadPool::globalInstance()->start([self, gate, key, renderer, generation] {
            QImage rendered = renderer(key);
            if (!self) {
                gate->release();
                return;
            }
            QMetaObject::invokeMethod(
                self.data(),
                [self, gate, key, generation, rendered = std::move(rendered)]() mutable {
                    gate->release();
                    if (!self || generation != self->m_generation)
                        return; // emptied meanwhile: the key is no longer in flight
                    self->m_inFlight.remove(key);
                    if (!rendered.isNull())
                        self->store(key, std::move(rendered));
                },
                Qt::QueuedConnection);
        });
    });
}

void SecureThumbs::store(const QString& key, QImage image)
{
    m_uses.push_front(key);
    m_bytes += image.sizeInBytes();
    m_images.insert(key, Entry{std::move(image), m_uses.begin()});
    while (m_bytes > m_byteLimit && m_uses.size() > 1) {
        const QString oldest = m_uses.back();
        m_uses.pop_back();
        m_bytes -= m_images.take(oldest).image.sizeInBytes();
    }
    emit imageStored(key);
}

void SecureThumbs::clear()
{
    ++m_generation;
    m_images.clear();
    m_uses.clear();
    m_bytes = 0;
    m_inFlight.clear();
}

} // namespace varnel
