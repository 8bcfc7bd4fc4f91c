#pragma once

#include <QString>

namespace varnel {

// An exclusive advisory lock (flock) on one file, held until release() or destruction. The
// kernel drops it when the process ends however it ends, so a crashed holder never leaves it
// behind. Locks taken through two InstanceLock objects exclude each other even inside one
// process (each opens its own file description).
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Creates `path` (mode 0600) when missing and takes the lock without waiting. True when
    // this object holds it now (also when it held it already); false when someone else does
    // or the file can't be opened.
    bool tryAcquire(const QString& path);
    void release();
    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace varnel
