#pragma once

#include <QProcess>

namespace varnel {

// A QProcess that never waits for a child it is destroyed with. QProcess's own destructor
// kills a running child and then waits up to 30 s for it; a child held in a call on a disk
// that stopped answering (a network share, a USB disk) can't die until the disk answers, so
// that wait would hold whichever thread destroys the object, quitting included. This one sends
// SIGKILL and lets go: the child ends by itself once the kernel lets it, and a thread of its own
// then collects its exit status (no zombie is left behind; one still alive at exit is
// reparented).
//
// Threads: as QProcess (the thread that owns the object).
class ReleasableProcess : public QProcess {
public:
    using QProcess::QProcess;
    ~ReleasableProcess() override;

    // Forgets a running child without waiting for it (after a SIGKILL to it alone; a caller that
    // started a process group signals the group first). No signal is emitted from here on.
    void release();
};

} // namespace varnel
