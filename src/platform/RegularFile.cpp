/*
 * Opens first and checks the type afterwards on the descriptor, so check and reading concern the
 * same file. The object owns that descriptor until it is moved from, taken or destroyed, each of
 * which leaves exactly one closer.
 */
#include "platform/RegularFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace varnel {

RegularFile::RegularFile(const QString& path)
{
    // O_NONBLOCK lets a FIFO without a writer open at once, to be turned down below.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return;
    }
    m_descriptor = descriptor;
}

RegularFile::~RegularFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

int RegularFile::takeDescriptor()
{
    return std::exchange(m_descriptor, -1);
}

QString RegularFile::procPath() const
{
    // Opening this path works only while the descriptor stays open.
    return QStringLiteral("/proc/self/fd/%1").arg(m_descriptor);
}

} // namespace varnel
