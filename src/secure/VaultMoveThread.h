#pragma once

#include <functional>
#include <memory>

namespace varnel {

// The thread the vault's moves run on: the work given to it runs one item at a time, in order,
// on a thread whose table of open files is its own (unshare(CLONE_FILES)).
//
// Why: a move holds files open on two disks, either of which may stop answering (a share that
// went away, the vault's own gocryptfs). A child process started meanwhile (fusermount3 to
// detach the vault, gocryptfs to mount it again) gets a copy of the starting thread's table
// and has to close the copies of those files at its exec, which waits on the stalled disk:
// the detach would never run. With a table of its own, the move's files are in no table a
// child is started from.
//
// The thread's table starts as a copy of the program's (so the fds it was given, the main
// thread's event wake-up among them, mean the same there) and holds those copies until the
// thread ends, but for the copies of connections (sockets), closed at once so that a
// connection the program closes is closed: the thread ends as soon as no work is queued. Work
// must use only the files it opens itself and fds other than sockets that existed when it was
// queued.
//
// Owner's thread: start, waitForDone and the destructor.
class VaultMoveThread {
public:
    VaultMoveThread();
    // Waits for the work queued and running to end: it may post to the owner.
    ~VaultMoveThread();
    VaultMoveThread(const VaultMoveThread&) = delete;
    VaultMoveThread& operator=(const VaultMoveThread&) = delete;

    void start(std::function<void()> work);
    // Waits until nothing is queued or running, for `timeoutMs` at most (negative: no bound).
    // True when nothing is.
    bool waitForDone(int timeoutMs);

private:
    struct Queue;
    static void serve(const std::shared_ptr<Queue>& queue);

    std::shared_ptr<Queue> m_queue;
};

} // namespace varnel
