#include "mediatools/ToolProcess.h"

#include "mediatools/FFmpegRunner.h"
#include "mediatools/FFmpegErrorOutput.h"
#include "mediatools/StallLimit.h"
#include "mediatools/ToolChildren.h"
#include "platform/ReleasableProcess.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <csignal>
#include <functional>

namespace varnel {

QThreadPool& ToolProcess::pool(ToolPriority priority)
{
    static QThreadPool* userInitiated = [] {
        auto* pool = new QThreadPool();
        pool->setObjectName(QStringLiteral("tool-user-initiated"));
        pool->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        return pool;
    }();
    static QThreadPool* utility = [] {
        auto* pool = new QThreadPool();
        pool->setObjectName(QStringLiteral("tool-utility"));
        pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
        pool->setThreadPriority(QThread::LowPriority);
        return pool;
    }();
    return priority == ToolPriority::utility ? *utility : *userInitiated;
}

namespace {

// The error output a run keeps: past the limit, only its last bytes are kept.
constexpr qsizetype kErrorTailLimitBytes = 4096;
constexpr qsizetype kErrorTailKeepBytes = 1024;

// How one child ended.
struct Ended {
    bool launched = false;
    QString launchError;
    ToolProcess::Stop stopped = ToolProcess::Stop::none;
    bool exitedWithZero = false;
    int exitCode = 0;
};

// Keeps a started child listed for the quit-time kill and for its cancel until it is gone.
class ListedChild {
public:
    ListedChild(qint64 pid, const ToolJobCancelPtr& cancel)
        : m_pid(pid)
        , m_cancel(cancel)
    {
        tool_children::add(pid);
        m_attached = !m_cancel || m_cancel->attach(pid);
    }
    ~ListedChild()
    {
        if (m_cancel && m_attached)
            m_cancel->detach(m_pid);
        tool_children::remove(m_pid);
    }
    ListedChild(const ListedChild&) = delete;
    ListedChild& operator=(const ListedChild&) = delete;

private:
    const qint64 m_pid;
    const ToolJobCancelPtr m_cancel;
    bool m_attached = false;
};

// SIGKILL to a child's group, then a wait of kReleaseDelay at most: a child held in the kernel
// by a disk that stopped answering can't end until the disk answers, so it is then left behind
// (released, never waited for) and the call ends all the same.
void killAndLetGo(ReleasableProcess& process, qint64 pid)
{
    tool_children::signalGroup(pid, SIGKILL);
    if (!process.waitForFinished(int(ToolProcess::kReleaseDelay.count())))
        process.release();
}

// Runs `tool` to its end, handing everything it writes on `channel` to `sink` as it comes,
// so a long output never fills the pipe. The other output goes to the null device. The child
// makes progress while it writes on `channel` or reads or writes any byte (its I/O counts,
// stall_limit: a probe that prints only at its end still reads its file); one that makes none
// for the stall limit, or that doesn't reach exec within it, is killed. `inputs` are let go
// of (off this thread) once the child holds its own copies.
Ended runChild(const QString& tool, const QStringList& arguments, QProcess::ProcessChannel channel,
               const std::function<void(const QByteArray&)>& sink, const ToolProcess::Bounds& bounds,
               OpenedFiles inputs)
{
    Ended ended;
    if (bounds.cancel && bounds.cancel->isCancelled()) {
        letGoOff(std::move(inputs));
        ended.stopped = ToolProcess::Stop::cancelled;
        return ended;
    }
    ReleasableProcess process;
    process.setProgram(tool);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (channel == QProcess::StandardError)
        process.setStandardOutputFile(QProcess::nullDevice());
    else
        process.setStandardErrorFile(QProcess::nullDevice());
    process.setReadChannel(channel);
    tool_children::prepare(process, inputs);

    const QDeadlineTimer deadline(bounds.timeLimit);
    const std::chrono::milliseconds stallLimit = stall_limit::current();
    process.start();
    // A child that can't reach exec (it closes the descriptors it doesn't inherit, and one on a
    // disk that stopped answering waits for the disk) counts as stalled.
    const bool started = process.waitForStarted(int(std::min<qint64>(stallLimit.count(), deadline.remainingTime())));
    letGoOff(std::move(inputs));
    if (!started) {
        if (process.state() == QProcess::NotRunning) {
            ended.launchError = process.errorString();
            return ended;
        }
        ended.launched = true;
        killAndLetGo(process, process.processId());
        ended.stopped = bounds.cancel && bounds.cancel->isCancelled() ? ToolProcess::Stop::cancelled
                      : deadline.hasExpired()                          ? ToolProcess::Stop::timeLimit
                                                                       : ToolProcess::Stop::stalled;
        return ended;
    }
    ended.launched = true;
    stall_limit::noteProgress();
    const qint64 pid = process.processId();
    const ListedChild listed(pid, bounds.cancel);

    // Looks for a stall a few times within the limit, so one is seen soon after it begins.
    const auto look = std::max(std::chrono::milliseconds(10), stallLimit / 4);
    stall_limit::ChildActivity activity(pid);
    activity.changed();
    QDeadlineTimer stalled(stallLimit);
    // Only this thread reaps the child (inside the waits below), so while state() says
    // running the group can be signalled without hitting a reused pid.
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired() && !stalled.hasExpired()
           && !(bounds.cancel && bounds.cancel->isCancelled())) {
        const int wait = int(std::min<qint64>(deadline.remainingTime(), look.count()));
        if (!process.waitForReadyRead(wait)) {
            // The channel closed, the child exited or the look is due.
            process.waitForFinished(wait);
        }
        const QByteArray more = process.readAll();
        if (!more.isEmpty() || activity.changed()) {
            stalled.setRemainingTime(stallLimit);
            stall_limit::noteProgress();
        }
        sink(more);
    }
    if (process.state() != QProcess::NotRunning) {
        const bool cancelled = bounds.cancel && bounds.cancel->isCancelled();
        killAndLetGo(process, pid);
        ended.stopped = cancelled                ? ToolProcess::Stop::cancelled
                      : deadline.hasExpired()    ? ToolProcess::Stop::timeLimit
                                                 : ToolProcess::Stop::stalled;
        return ended;
    }
    sink(process.readAll());
    if (bounds.cancel && bounds.cancel->isCancelled() && process.exitStatus() == QProcess::CrashExit) {
        ended.stopped = ToolProcess::Stop::cancelled;
        return ended;
    }
    ended.exitCode = process.exitCode();
    ended.exitedWithZero = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return ended;
}

} // namespace

QString ToolProcess::stoppedText(const QString& tool, Stop stop, std::chrono::milliseconds timeLimit)
{
    if (stop == Stop::cancelled)
        return FFmpegRunner::cancelledText();
    if (stop == Stop::stalled)
        return stall_limit::stoppedText(tool);
    const qint64 seconds = std::max<qint64>(1, (timeLimit.count() + 999) / 1000);
    return QStringLiteral("%1 didn't finish within %2 %3 and was stopped.")
        .arg(QFileInfo(tool).fileName())
        .arg(seconds)
        .arg(seconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds"));
}

ToolProcess::RunResult ToolProcess::runBlocking(const QString& tool, const QStringList& arguments, const Bounds& bounds,
                                                OpenedFiles inputs)
{
    // Only the tail of the error output is kept, so a long log never fills the memory; enough
    // of it that ffmpeg's banner and statistics can be left out before the last bytes are
    // taken, and more than reported, so errorTextTail sees where it cuts.
    QByteArray tail;
    const Ended ended = runChild(
        tool, arguments, QProcess::StandardError,
        [&tail](const QByteArray& more) {
            tail.append(more);
            if (tail.size() > kErrorTailLimitBytes)
                tail = tail.right(kErrorTailKeepBytes);
        },
        bounds, std::move(inputs));
    if (ended.stopped != Stop::none)
        return {false, stoppedText(tool, ended.stopped, bounds.timeLimit), ended.stopped};
    if (!ended.launched)
        return {false, ended.launchError};
    // ffmpeg may say its output couldn't be written and still exit with status 0.
    if (ended.exitedWithZero && !reportsWriteError(tail))
        return {true, {}};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(errorTextTail(tail, kFailureTailBytes));
    if (decoder.hasError())
        return {false, QStringLiteral("exit %1").arg(ended.exitCode)};
    return {false, text};
}

QFuture<ToolProcess::RunResult> ToolProcess::run(const QString& tool, const QStringList& arguments, const Bounds& bounds)
{
    return QtConcurrent::run(&pool(ToolPriority::userInitiated),
                             [tool, arguments, bounds] { return runBlocking(tool, arguments, bounds); });
}

std::optional<QByteArray> ToolProcess::captureBlocking(const QString& tool, const QStringList& arguments, ExitRule rule,
                                                       const Bounds& bounds, OpenedFiles inputs)
{
    QByteArray output;
    const Ended ended = runChild(
        tool, arguments, QProcess::StandardOutput, [&output](const QByteArray& more) { output.append(more); }, bounds,
        std::move(inputs));
    if (!ended.launched || ended.stopped != Stop::none)
        return std::nullopt;
    if (rule == ExitRule::requireSuccess && !ended.exitedWithZero)
        return std::nullopt;
    return output;
}

QFuture<std::optional<QByteArray>> ToolProcess::capture(const QString& tool, const QStringList& arguments,
                                                        ToolPriority priority, ExitRule rule, const Bounds& bounds)
{
    return QtConcurrent::run(&pool(priority), [tool, arguments, rule, bounds] {
        return captureBlocking(tool, arguments, rule, bounds);
    });
}

} // namespace varnel
