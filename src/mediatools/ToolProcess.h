#pragma once

#include "mediatools/OpenedFile.h"
#include "mediatools/ToolJobCancel.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

class QThreadPool;

#include <chrono>
#include <optional>

namespace varnel {

// Background priority classes of short tool jobs. Each has its own worker pool; utility work
// runs at a lower thread priority.
enum class ToolPriority {
    userInitiated,
    utility,
};

// The short-job runner: one ffmpeg or ffprobe child per call, started with an argument list
// (never a shell) in its own process group, waited for on a background worker. A call ends
// when the child exits, when its time limit passes, when it makes no progress for the stall
// limit (stall_limit) or when it is cancelled; then the child's group is killed, and a child
// that hasn't ended kReleaseDelay after that (held in the kernel by a disk that stopped
// answering) is left behind, never waited for. Children still running when the application
// quits are killed (tool_children). The caller finds the tool itself. The worker pools are
// never waited for at quit.
//
// The asynchronous forms may be called from any thread and never block it; the future
// finishes exactly once, on the worker. The blocking forms are for code that already runs on
// a worker thread (never the main thread).
// How long one short tool job may take, and what may stop it before that.
struct ToolJobBounds {
    // Tag reads and stream probes: they read a file's head and answer in well under a second.
    static constexpr std::chrono::milliseconds kProbeTimeLimit{std::chrono::seconds(30)};
    // Decodes, tag writes and key-frame lists: a pass over a whole file, long for long files.
    static constexpr std::chrono::milliseconds kWholeFileTimeLimit{std::chrono::minutes(10)};

    std::chrono::milliseconds timeLimit = kProbeTimeLimit;
    ToolJobCancelPtr cancel; // may be null
};

class ToolProcess {
public:
    using Bounds = ToolJobBounds;

    enum class Stop {
        none,      // the child ended by itself, or didn't launch
        timeLimit, // killed when its time limit passed
        cancelled, // killed (or never launched) because the call was cancelled
        stalled,   // killed when it made no progress for the stall limit (stall_limit)
    };

    // Outcome of `run`: success, or the failure text.
    struct RunResult {
        bool succeeded = false;
        QString failureText;
        Stop stopped = Stop::none;
    };

    // What `capture` keeps of a child that exits with a non-zero status.
    enum class ExitRule {
        requireSuccess, // output only on exit status 0 (tag reader, stream probe)
        anyExit,        // output whatever the status, once the child has exited (key frames)
    };

    // For jobs whose product is a file the tool writes. Success on exit status 0 without a
    // reported write error (reportsWriteError). Otherwise the failure text is the last 300 bytes
    // of the error output as UTF-8 (errorTextTail: untrimmed, possibly empty), or "exit
    // <status>" when those bytes are not valid UTF-8; a launch failure gives the system's
    // description, a stop `stoppedText`. Runs at user-initiated priority. Any byte the child
    // reads or writes is the run's progress. `inputs` are inherited by the child
    // (tool_children::prepare) and let go of (letGoOff) once it has started: pass the only
    // references, so this program's descriptors close while the disk still answers.
    static QFuture<RunResult> run(const QString& tool, const QStringList& arguments, const Bounds& bounds = {});
    static RunResult runBlocking(const QString& tool, const QStringList& arguments, const Bounds& bounds = {},
                                 OpenedFiles inputs = {});

    // For probes whose product is the standard output. Nothing on a launch failure, a stop, or
    // (with requireSuccess) a non-zero exit; an empty array when the tool printed nothing.
    // The error output is discarded.
    static QFuture<std::optional<QByteArray>> capture(const QString& tool, const QStringList& arguments,
                                                      ToolPriority priority,
                                                      ExitRule rule = ExitRule::requireSuccess,
                                                      const Bounds& bounds = {});
    // New output, and any byte the probe reads (ffprobe counting packets prints only at its
    // end), is its progress. `inputs` as for runBlocking.
    static std::optional<QByteArray> captureBlocking(const QString& tool, const QStringList& arguments,
                                                     ExitRule rule = ExitRule::requireSuccess,
                                                     const Bounds& bounds = {}, OpenedFiles inputs = {});

    // The worker pool of a priority class, for jobs that wait for a tool themselves.
    static QThreadPool& pool(ToolPriority priority);

    // The failure text of a stopped `run`: "The operation was cancelled.", "<tool file name>
    // didn't finish within <N> seconds and was stopped." (the limit in whole seconds, rounded
    // up; "1 second") or "<tool file name> stopped making progress and was stopped.".
    static QString stoppedText(const QString& tool, Stop stop, std::chrono::milliseconds timeLimit);

    // How long a killed child may take to end before the call lets go of it.
    static constexpr std::chrono::milliseconds kReleaseDelay{std::chrono::seconds(5)};

    // Bytes of error output a failed `run` reports.
    static constexpr qsizetype kFailureTailBytes = 300;
};

} // namespace varnel
