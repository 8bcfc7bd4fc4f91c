#include "mediatools/StreamProbe.h"

#include "mediatools/ToolInstaller.h"
#include "mediatools/ToolProcess.h"

#include <QCoreApplication>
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
    ToolProcess::capture(*ffprobe, arguments(path), ToolPriority::userInitiated)
        .then(receiver, [done = std::move(done)](const std::optional<QByteArray>& output) {
            done(output ? parse(*output) : std::nullopt);
        });
}

} // namespace varnel
