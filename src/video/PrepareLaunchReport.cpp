#include "video/PrepareLaunchReport.h"

#include "video/PrepareQueue.h"

#include <QDir>
#include <QFileInfo>

namespace varnel {

PrepareLaunchReport::PrepareLaunchReport(PrepareQueue& queue, FILE* out, QObject* parent)
    : QObject(parent)
    , m_queue(queue)
    , m_out(out)
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PrepareLaunchReport::report);
}

void PrepareLaunchReport::start(const QString& path)
{
    m_queue.enqueue({QDir::cleanPath(QFileInfo(path).absoluteFilePath())}, false);
    m_timer.start();
}

void PrepareLaunchReport::report()
{
    if (const auto summary = m_queue.summary()) {
        print(QStringLiteral("VARNEL-PREPARE ") + *summary);
    } else {
        for (const PrepareQueue::Job& job : m_queue.jobs())
            print(QStringLiteral("VARNEL-PREPARE done ") + QFileInfo(job.url).fileName() + QStringLiteral(": ")
                  + PrepareQueue::describe(job.state));
        print(QStringLiteral("VARNEL-PREPARE finished"));
        m_timer.stop();
        emit finished();
    }
    std::fflush(m_out);
}

void PrepareLaunchReport::print(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
}

} // namespace varnel
