/*
 * Holds an flock on the lock file through one descriptor. Both kinds of hold go through take(),
 * and a descriptor of 0 or more is itself the record that the lock is held.
 */
#include "platform/LiveProcessLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace varnel {

LiveProcessLock::LiveProcessLock(QString path)
    : m_path(std::move(path))
{
}

LiveProcessLock::~LiveProcessLock()
{
    release();
}

bool LiveProcessLock::holdShared()
{
    return m_descriptor >= 0 || take(LOCK_SH);
}

bool LiveProcessLock::tryHoldExclusive()
{
    return m_descriptor >= 0 || take(LOCK_EX | LOCK_NB);
}

bool LiveProcessLock::take(int operation)
{
    const int descriptor = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return false;
    int result = 0;
    // A signal can interrupt the wait for a shared hold; that is no refusal, so it asks again. Any
    // other error ends the loop.
    while ((result = ::flock(descriptor, operation)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        ::close(descriptor);
        return false;
    }
    m_descriptor = descriptor;
    return true;
}

void LiveProcessLock::release()
{
    if (m_descriptor < 0)
        return;
    ::close(m_descriptor);
    m_descriptor = -1;
}

} // namespace varnel
