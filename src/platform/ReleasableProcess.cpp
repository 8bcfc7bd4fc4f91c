#include "platform/ReleasableProcess.h"

#include <csignal>

namespace varnel {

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
    if (const qint64 pid = processId(); pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    // QProcess's destructor waits only for a child it still counts as running; its clean-up then
    // closes the pipes and the process descriptor without a wait.
    setProcessState(QProcess::NotRunning);
}

} // namespace varnel
