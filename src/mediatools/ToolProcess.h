#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

// Background priority classes of short tool jobs. Each has its own worker pool; utility work
// runs at a lower thread priority.
enum class ToolPriority {
    userInitiated,
    utility,
};

// The short-job runner: one ffmpeg or ffprobe child per call, started with an argument list
// (never a shell), waited for on a background worker, with no cancellation and no time limit.
// The caller finds the tool itself. Nothing outlives a call.
//
// The asynchronous forms may be called from any thread and never block it; the future
// finishes exactly once, on the worker. The blocking forms are for code that already runs on
// a worker thread (never the main thread).
class ToolProcess {
public:
    // Outcome of `run`: success, or the failure text taken from the tool's error output.
    struct RunResult {
        bool succeeded = false;
        QString failureText;
    };

    // What `capture` keeps of a child that exits with a non-zero status.
    enum class ExitRule {
        requireSuccess, // output only on exit status 0 (tag reader, stream probe)
        anyExit,        // output whatever the status, once the child has exited (key frames)
    };

    // For jobs whose product is a file the tool writes. Success on exit status 0. Otherwise the
    // failure text is the last 300 bytes of the error output as UTF-8 (untrimmed, possibly
    // empty), or "exit <status>" when those bytes are not valid UTF-8; a launch failure gives
    // the system's description. Runs at user-initiated priority.
    static QFuture<RunResult> run(const QString& tool, const QStringList& arguments);
    static RunResult runBlocking(const QString& tool, const QStringList& arguments);

    // For probes whose product is the standard output. Nothing on a launch failure, or (with
    // requireSuccess) on a non-zero exit; an empty array when the tool printed nothing.
    // The error output is discarded.
    static QFuture<std::optional<QByteArray>> capture(const QString& tool, const QStringList& arguments,
                                                      ToolPriority priority,
                                                      ExitRule rule = ExitRule::requireSuccess);
    static std::optional<QByteArray> captureBlocking(const QString& tool, const QStringList& arguments,
                                                     ExitRule rule = ExitRule::requireSuccess);

    // Bytes of error output a failed `run` reports.
    static constexpr qsizetype kFailureTailBytes = 300;
};

} // namespace varnel
