#pragma once

#include <QString>

namespace varnel {

// A lock on a file that a live process holds for as long as it keeps this object (flock(2) on
// an open file of its own). The kernel lets go of it when the process ends, however it ends (a
// kill -9 included), so a start can tell what a live process of the program still uses from
// what an ended one left behind, and clean up only the latter. The lock file is made when
// missing (0600, never through a link) and never deleted: deleting it would let two processes
// lock two different files of one name.
//
// Two objects lock independently, within one process too. Move-only; one thread at a time.
class ProcessLock {
public:
    ProcessLock() = default; // holds nothing
    ~ProcessLock();
    ProcessLock(ProcessLock&& other) noexcept;
    ProcessLock& operator=(ProcessLock&& other) noexcept;
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

    // An exclusive lock, taken only while no one else holds any lock on the file; never waits.
    // Holds nothing when another holder lives or the file can't be opened.
    static ProcessLock tryExclusive(const QString& path);
    // A shared lock beside any other shared holders; waits while one holds it exclusively.
    // Holds nothing when the file can't be opened.
    static ProcessLock shared(const QString& path);

    bool isHeld() const { return m_descriptor >= 0; }
    // Turns a held exclusive lock into a shared one. flock(2) lets go before it takes the new
    // lock, so another process may hold it exclusively for a moment in between; this waits for
    // that. False, holding nothing, when the lock can't be taken again.
    bool share();
    void release();

private:
    explicit ProcessLock(int descriptor)
        : m_descriptor(descriptor)
    {
    }

    int m_descriptor = -1;
};

} // namespace varnel
