#include "mediatools/KeyframeReader.h"

#include "mediatools/MediaInputGuard.h"
#include "mediatools/ToolInstaller.h"
#include "mediatools/ToolProcess.h"

#include <QCoreApplication>
#include <QFuture>

namespace varnel {

void KeyframeReader::read(const QString& path, Completion done, QObject* context)
{
    const auto ffprobe = ToolInstaller::locate(QStringLiteral("ffprobe"));
    QObject* receiver = context ? context : QCoreApplication::instance();
    if (!ffprobe) {
        QMetaObject::invokeMethod(receiver, [done = std::move(done)] { done({}); }, Qt::QueuedConnection);
        return;
    }
    // The exit status is not examined: whatever was printed before the exit is parsed.
    MediaInputGuard::capture(*ffprobe, arguments(path), ToolPriority::userInitiated, ToolProcess::ExitRule::anyExit,
                         {ToolJobBounds::kWholeFileTimeLimit, {}})
        .then(receiver, [done = std::move(done)](const std::optional<QByteArray>& output) {
            // Invalid UTF-8 becomes replacement characters, which no number contains.
            done(output ? parse(QString::fromUtf8(*output)) : QList<double>{});
        });
}

} // namespace varnel
