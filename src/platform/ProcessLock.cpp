/*
 * The lock lives in an open descriptor, and -1 stands for holding nothing. The two factories open
 * the file and lock it, closing it again on failure, so an object never keeps a descriptor without
 * its lock. Moves hand the descriptor over, and release() or the destructor closes it.
 */
#include "platform/ProcessLock.h"

#include <QFile>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace varnel {

namespace {

int openLockFile(const QString& path)
{
    // Each call opens the file anew, because flock locks belong to the open file, which is what
    // makes two objects independent.
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int lockRetrying(int descriptor, int operation)
{
    int result = 0;
    // A signal can interrupt a waiting flock; other errors, such as EWOULDBLOCK from LOCK_NB, end
    // the loop.
    do {
        result = ::flock(descriptor, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

ProcessLock::~ProcessLock()
{
    release();
}

ProcessLock::ProcessLock(ProcessLock&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

ProcessLock& ProcessLock::operator=(ProcessLock&& other) noexcept
{
    if (this != &other) {
        // The lock held so far must go first, or its descriptor would leak and stay locked.
        release();
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

ProcessLock ProcessLock::tryExclusive(const QString& path)
{
    const int descriptor = openLockFile(path);
    if (descriptor < 0)
        return {};
    if (lockRetrying(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return {};
    }
    return ProcessLock(descriptor);
}

ProcessLock ProcessLock::shared(const QString& path)
{
    const int descriptor = openLockFile(path);
    if (descriptor < 0)
        return {};
    if (lockRetrying(descriptor, LOCK_SH) != 0) {
        ::close(descriptor);
        return {};
    }
    return ProcessLock(descriptor);
}

bool ProcessLock::share()
{
    if (m_descriptor < 0)
        return false;
    if (lockRetrying(m_descriptor, LOCK_SH) != 0) {
        release();
        return false;
    }
    return true;
}

void ProcessLock::release()
{
    // Closing the only descriptor of the open file lets go of its lock.
    if (m_descriptor >= 0)
        ::close(std::exchange(m_descriptor, -1));
}

} // namespace varnel
