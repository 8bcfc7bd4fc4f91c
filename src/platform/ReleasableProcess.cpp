#include "platform/ReleasableProcess.h"

#include <cerrno>
#include <csignal>
#include <thread>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varnel {
namespace {

#ifdef P_PIDFD
constexpr idtype_t kByProcessDescriptor = P_PIDFD;
#else
constexpr auto kByProcessDescriptor = static_cast<idtype_t>(3); // Linux 5.4
#endif

// Collects the exit status of a child that was let go, once it ends, so that it doesn't stay a
// zombie until the program exits. The process descriptor is taken while the child is still
// unreaped, so its pid can't have been reused: the descriptor names that child alone, and the
// wait can never take another process's status. The waiting thread belongs to no one; a child
// that never ends keeps it until the program exits.
void collectWhenItEnds(pid_t pid)
{
    const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0)
        return; // an old kernel: the zombie stays until the program ends, as before
    std::thread([descriptor] {
        siginfo_t info{};
        while (::waitid(kByProcessDescriptor, static_cast<id_t>(descriptor), &info, WEXITED) < 0 && errno == EINTR) {
        }
        ::close(descriptor);
    }).detach();
}

} // namespace

ReleasableProcess::~ReleasableProcess()
{
    release();
}

void ReleasableProcess::release()
{
    if (state() == QProcess::NotRunning)
        return;
    // Nothing that listens to this object may run from a destructor or after the release.
    blockSignals(true);
    if (const qint64 pid = processId(); pid > 0) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        collectWhenItEnds(static_cast<pid_t>(pid));
    }
    // QProcess's destructor waits only for a child it still counts as running; its clean-up then
    // closes the pipes and the process descriptor without a wait.
    setProcessState(QProcess::NotRunning);
}

} // namespace varnel
