#pragma once

#include <QString>

namespace varnel {

// A lock file through which the program's processes tell each other that something of theirs
// is live. A holder takes it shared for as long as the thing lives; a start-up clean-up that may
// only act on what no live process holds takes it exclusive without waiting, and leaves all as
// it is when it can't. It is an flock on a descriptor that child processes don't inherit, so
// the kernel lets go when the holder ends, however it ends (a kill -9 included).
//
// Each object opens its own file description, so two objects in one process exclude each other
// as two processes do. The folder of the lock file must exist. One thread uses an object.
class LiveProcessLock {
public:
    explicit LiveProcessLock(QString path);
    ~LiveProcessLock();
    LiveProcessLock(const LiveProcessLock&) = delete;
    LiveProcessLock& operator=(const LiveProcessLock&) = delete;

    // An object is used for one kind of hold; either does nothing more while it holds the lock.
    // Holds the lock shared, waiting while a clean-up holds it. False when the lock file can't
    // be made or opened.
    bool holdShared();
    // Holds the lock exclusive when no other holder has it; false at once when another has, or
    // when the lock file can't be made or opened.
    bool tryHoldExclusive();
    // Lets go; nothing when not held.
    void release();

private:
    bool take(int operation);

    const QString m_path;
    int m_descriptor = -1;
};

} // namespace varnel
