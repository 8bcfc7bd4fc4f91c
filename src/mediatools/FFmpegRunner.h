#pragma once

#include "mediatools/Cancellation.h"
#include "mediatools/OpenedFile.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QObject;

namespace varnel {

// Runs one ffmpeg conversion as a child process with progress, the end of the tool's error
// output as the failure text, and cancellation. Conversions, the video preparer and the
// conversion queue go through it; short jobs use ToolProcess instead.
//
// Threads: call from the main thread. The child is driven by the main event loop (no thread
// blocks while it runs); progress and the outcome are delivered on the main thread, progress
// always before the outcome.
//
// The child leads its own process group: it is killed with its group when the application
// quits (tool_children) or when the run's context is destroyed, and never waited for there
// (ReleasableProcess). Nothing here touches the files the child reads or writes: its progress
// is read from its output and its I/O counts (stall_limit), so a disk that stops answering
// never holds the main thread.
class FFmpegRunner {
public:
    struct Outcome {
        enum class Status { Succeeded, Failed, Cancelled };
        Status status = Status::Succeeded;
        // Failed: the trimmed last 300 bytes of the error output without the banner, the
        // statistics and the encoders' summaries, from a line boundary (errorTextTail), "exit N"
        // when that is empty or not UTF-8, or the launch error's description. A run that exits
        // with status 0 but reports a write error (reportsWriteError) fails too. Cancelled: "The
        // operation was cancelled." (what a preparation that was cancelled shows).
        QString failureText;
        // Failed because the child made no progress for the stall limit: its disk may have
        // stopped answering, so a caller touches none of its files on the main thread.
        bool stalled = false;

        bool succeeded() const { return status == Status::Succeeded; }
        bool cancelled() const { return status == Status::Cancelled; }
    };
    static QString cancelledText();

    // A fraction in 0...1, or -1 when the tool gave a position that yields no fraction.
    using Progress = std::function<void(double)>;
    using Completion = std::function<void(const Outcome&)>;

    // Runs `tool` with `arguments` (the output path last) plus "-nostats", "-progress",
    // "pipe:1" put before the last element. `sourceDurationSeconds` <= 0 means unknown.
    // `cancellation` may be null; cancelling it sends SIGTERM to a running child's group, then
    // SIGKILL when the child is still running kKillDelay later, and the run ends Cancelled once
    // the child has exited, whatever its status. `done` is called exactly once. `context`
    // (the application when null) bounds the run: when it is destroyed the child is killed
    // and nothing is delivered. `inputs` are inherited by the child (tool_children::prepare);
    // the run holds them until the child has started and then lets go of them off the main
    // thread (letGoOff): pass the only references, so the program's own descriptors close
    // while the disk still answers. A child that neither writes progress nor reads or writes a
    // byte for the stall limit (stall_limit), or that never reaches exec within it, is killed,
    // and the run fails with "<tool> stopped making progress and was stopped.". A child that a
    // SIGKILL (of a stall or a cancel) hasn't ended within kReleaseDelay is left behind and
    // the run ends all the same.
    static void run(const QString& tool, const QStringList& arguments, double sourceDurationSeconds,
                    Progress progress, Completion done, const CancellationPtr& cancellation = {},
                    QObject* context = nullptr, OpenedFiles inputs = {});

    // The argument list as the child receives it.
    static QStringList finalArguments(const QStringList& arguments);
    // The progress value of one complete line of the tool's progress output, when the line
    // is an "out_time_ms=" line.
    static std::optional<double> progressOfLine(const QByteArray& line, double sourceDurationSeconds);
    // The failure text for a tail of error output: errorTextTail's last 300 bytes, decoded and
    // trimmed; `fallback` when that is empty or not valid UTF-8.
    static QString failureText(const QByteArray& errorTail, const QString& fallback);

    // How long a child may ignore the SIGTERM of a cancel before it is killed.
    static constexpr std::chrono::milliseconds kKillDelay{std::chrono::seconds(5)};
    // How long a child may take to end after its SIGKILL before the run lets go of it: one held
    // in the kernel by a disk that stopped answering can't end until the disk answers.
    static constexpr std::chrono::milliseconds kReleaseDelay{std::chrono::seconds(5)};
};

} // namespace varnel
