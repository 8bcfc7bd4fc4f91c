#include "mediatools/ToolChildren.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>

#include <mutex>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace varnel::tool_children {
namespace {

struct Listed {
    std::mutex mutex;
    QSet<qint64> pids;
    // The application whose quit kills the children; hooked once per application object.
    QCoreApplication* hookedTo = nullptr;
};

Listed& listed()
{
    static Listed* instance = new Listed(); // never destroyed: workers may outlive statics
    return *instance;
}

} // namespace

void prepare(QProcess& process, const OpenedFiles& inherited)
{
    const pid_t parent = ::getpid();
    std::vector<int> descriptors;
    for (const OpenedFilePtr& file : inherited) {
        if (file)
            descriptors.push_back(file->descriptor());
    }
    // Runs in the child between fork and exec: async-signal-safe calls only (the vector is
    // only read).
    process.setChildProcessModifier([parent, descriptors = std::move(descriptors)] {
        // Descriptors are opened close-on-exec; these alone cross the exec, under the numbers
        // the arguments name them by.
        for (const int descriptor : descriptors) {
            if (::fcntl(descriptor, F_SETFD, 0) != 0)
                ::_exit(127);
        }
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) // the parent died before the request took effect
            ::_exit(127);
    });
}

void add(qint64 pid)
{
    Listed& state = listed();
    std::lock_guard lock(state.mutex);
    state.pids.insert(pid);
    QCoreApplication* app = QCoreApplication::instance();
    if (app && state.hookedTo != app) {
        state.hookedTo = app;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { killAll(); }, Qt::DirectConnection);
    }
}

void remove(qint64 pid)
{
    Listed& state = listed();
    std::lock_guard lock(state.mutex);
    state.pids.remove(pid);
}

void signalGroup(qint64 pid, int signal)
{
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), signal);
}

bool isListed(qint64 pid)
{
    Listed& state = listed();
    std::lock_guard lock(state.mutex);
    return state.pids.contains(pid);
}

void killAll()
{
    Listed& state = listed();
    std::lock_guard lock(state.mutex);
    for (const qint64 pid : std::as_const(state.pids))
        signalGroup(pid, SIGKILL);
}

} // namespace varnel::tool_children
