/*
 * Takes and drops an exclusive file lock through one descriptor, which stays open exactly as long
 * as the lock is held.
 */
#include "shell/InstanceLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace varnel {

InstanceLock::~InstanceLock()
{
    release();
}

bool InstanceLock::tryAcquire(const QString& path)
{
    if (m_fd >= 0)
        return true;
    // O_CLOEXEC keeps a program started with exec from inheriting the descriptor, and the lock
    // with it; O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void InstanceLock::release()
{
    if (m_fd < 0)
        return;
    // Closing the only descriptor of the file description drops the lock.
    ::close(m_fd);
    m_fd = -1;
}

} // namespace varnel
