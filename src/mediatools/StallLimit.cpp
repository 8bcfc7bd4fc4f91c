#include "mediatools/StallLimit.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>

#include <sys/stat.h>

namespace varnel::stall_limit {
namespace {

std::atomic<std::chrono::milliseconds::rep> g_limitMs{kDefault.count()};

} // namespace

std::chrono::milliseconds current()
{
    return std::chrono::milliseconds(g_limitMs.load(std::memory_order_relaxed));
}

void set(std::chrono::milliseconds limit)
{
    g_limitMs.store(limit.count(), std::memory_order_relaxed);
}

QString stoppedText(const QString& tool)
{
    return QStringLiteral("%1 stopped making progress and was stopped.").arg(QFileInfo(tool).fileName());
}

WrittenFile::WrittenFile(QString path)
    : m_path(std::move(path))
{
}

bool WrittenFile::changed()
{
    struct stat status {};
    if (m_path.isEmpty() || ::stat(QFile::encodeName(m_path).constData(), &status) != 0)
        return false;
    const qint64 size = status.st_size;
    const qint64 modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    if (size == m_size && modifiedNs == m_modifiedNs)
        return false;
    m_size = size;
    m_modifiedNs = modifiedNs;
    return true;
}

} // namespace varnel::stall_limit
