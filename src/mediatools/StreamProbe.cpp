#include "mediatools/StreamProbe.h"

#include "mediatools/MediaInputGuard.h"
#include "mediatools/ToolInstaller.h"
#include "mediatools/ToolProcess.h"
#include "platform/UnjoinedPool.h"
#include "platform/media/FrameGrabber.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFuture>

namespace varnel {

void StreamProbe::streams(const QString& path, StreamsCompletion done, QObject* context)
{
    const auto ffprobe = ToolInstaller::locate(QStringLiteral("ffprobe"));
    QObject* receiver = context ? context : QCoreApplication::instance();
    if (!ffprobe) {
        QMetaObject::invokeMethod(receiver, [done = std::move(done)] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    MediaInputGuard::capture(*ffprobe, arguments(path), ToolPriority::userInitiated)
        .then(receiver, [done = std::move(done)](const std::optional<QByteArray>& output) {
            done(output ? parse(*output) : std::nullopt);
        });
}

void StreamProbe::videoTrackDecodes(const QString& path, DecodeCompletion done, QObject* context)
{
    QObject* receiver = context ? context : QCoreApplication::instance();
    // GStreamer blocks while it decodes the first frame (up to 5 s): a worker waits for it, one
    // nobody waits for at quit (the file may lie on a disk that stopped answering).
    static unjoined_pool::Pool* const decoders = unjoined_pool::make(QStringLiteral("video-decode-check"), 2);
    decoders->run([path]() -> std::optional<bool> {
        if (!QFileInfo(path).isReadable())
            return std::nullopt;
        return media::videoDecodes(path);
    }).then(receiver, [done = std::move(done)](std::optional<bool> decodes) { done(decodes); });
}

} // namespace varnel
