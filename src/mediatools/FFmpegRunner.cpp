#include "mediatools/FFmpegRunner.h"

#include "mediatools/FFmpegErrorOutput.h"
#include "mediatools/StallLimit.h"
#include "mediatools/ToolChildren.h"
#include "platform/ReleasableProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>

namespace varnel {
namespace {

constexpr qsizetype kTailLimitBytes = 4096;
constexpr qsizetype kTailKeepBytes = 1024;
constexpr qsizetype kFailureTextBytes = 300;

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// One run: owns the child and the buffers; deletes itself after delivering the outcome. Its
// parent is the caller's context or the application, so it never outlives the program.
class RunState : public QObject {
public:
    RunState(double sourceDurationSeconds, FFmpegRunner::Progress progress, FFmpegRunner::Completion done,
             CancellationPtr cancellation, QObject* parent)
        : QObject(parent)
        , m_sourceDurationSeconds(sourceDurationSeconds)
        , m_progress(std::move(progress))
        , m_done(std::move(done))
        , m_cancellation(std::move(cancellation))
    {
    }

    ~RunState() override
    {
        // The context went away (or the application is being torn down): the child goes too,
        // and is not waited for (ReleasableProcess), nor are the inputs closed here.
        if (m_process && m_process->state() != QProcess::NotRunning)
            tool_children::signalGroup(m_process->processId(), SIGKILL);
        if (m_listedPid)
            tool_children::remove(m_listedPid);
        letGoOff(std::move(m_inputs));
    }

    void start(const QString& tool, const QStringList& arguments, OpenedFiles inputs)
    {
        m_inputs = std::move(inputs);
        m_tool = tool;
        if (m_cancellation && m_cancellation->isCancelled()) {
            finish({FFmpegRunner::Outcome::Status::Cancelled, FFmpegRunner::cancelledText()});
            return;
        }
        m_process = new ReleasableProcess(this);
        m_process->setProgram(tool);
        m_process->setArguments(arguments);
        // Every caller's list carries "-nostdin"; the null device makes sure anyway.
        m_process->setStandardInputFile(QProcess::nullDevice());
        tool_children::prepare(*m_process, m_inputs);
        connect(m_process, &QProcess::started, this, [this] {
            m_listedPid = m_process->processId();
            tool_children::add(m_listedPid);
            // The child holds its own copies now; this program's go, off this thread.
            letGoOff(std::move(m_inputs));
            if (m_cancelRequested)
                terminate();
        });
        connect(m_process, &QProcess::readyReadStandardOutput, this, [this] { readProgress(); });
        connect(m_process, &QProcess::readyReadStandardError, this, [this] { appendError(m_process->readAllStandardError()); });
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                finish({FFmpegRunner::Outcome::Status::Failed, m_process->errorString()});
        });
        connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus) { exited(exitCode); });
        if (m_cancellation) {
            connect(m_cancellation.get(), &Cancellation::cancelled, this, [this] {
                m_cancelRequested = true;
                // A child still starting has its group already (start() returns after the
                // child's set-up); `started` sends the request again.
                if (m_process->state() != QProcess::NotRunning)
                    terminate();
            });
        }
        // start() returns once the child has left this program's memory (Qt 6.4 starts it with
        // vfork), before exec has closed the descriptors the child doesn't inherit; `started`
        // comes after those closes, and never while one on a stopped disk waits: the stall
        // watch runs from here on.
        m_process->start();
        if (m_process->state() != QProcess::NotRunning)
            watchForStall();
    }

private:
    // A run that neither reports progress nor reads or writes a byte for the stall limit
    // (stall_limit: the child's I/O counts, read from /proc, never from its files) is killed
    // and fails with a plain reason. Watched from the fork on, so a child that never reaches
    // exec is stopped as well.
    void watchForStall()
    {
        const std::chrono::milliseconds limit = stall_limit::current();
        m_activity.emplace(m_process->processId());
        m_lastProgress.start();
        auto* look = new QTimer(m_process);
        look->setInterval(std::max(std::chrono::milliseconds(10), limit / 4));
        connect(look, &QTimer::timeout, this, [this, look, limit] {
            if (m_activity->changed())
                m_lastProgress.start();
            if (m_lastProgress.elapsed() < limit.count() || m_cancelRequested || m_stalledText)
                return;
            look->stop();
            m_stalledText = stall_limit::stoppedText(m_tool);
            kill();
        });
        look->start();
    }

    // SIGKILL to the child's group. A child held in a call on a disk that stopped answering
    // can't die until the disk answers: once it has had kReleaseDelay to go, it is left behind
    // (released, never waited for) and the run ends as if it had exited.
    void kill()
    {
        tool_children::signalGroup(m_process->processId(), SIGKILL);
        if (m_releaseArmed)
            return;
        m_releaseArmed = true;
        QTimer::singleShot(FFmpegRunner::kReleaseDelay, Qt::PreciseTimer, this, [this] {
            if (m_process->state() == QProcess::NotRunning)
                return;
            m_process->release();
            exited(-1);
        });
    }

    // SIGTERM to the child's group; SIGKILL when the child is still there kKillDelay later.
    void terminate()
    {
        tool_children::signalGroup(m_process->processId(), SIGTERM);
        QTimer::singleShot(FFmpegRunner::kKillDelay, Qt::PreciseTimer, this, [this] {
            if (m_process->state() != QProcess::NotRunning)
                kill();
        });
    }

    void readProgress()
    {
        const QByteArray more = m_process->readAllStandardOutput();
        if (!more.isEmpty() && m_lastProgress.isValid())
            m_lastProgress.start();
        m_progressLine += more;
        // Only whole lines are parsed; a line cut by a chunk boundary waits for its end.
        qsizetype end;
        while ((end = m_progressLine.indexOf('\n')) >= 0) {
            report(m_progressLine.left(end));
            m_progressLine.remove(0, end + 1);
        }
    }

    void report(const QByteArray& line)
    {
        if (const auto value = FFmpegRunner::progressOfLine(line, m_sourceDurationSeconds); value && m_progress)
            m_progress(*value);
    }

    void appendError(const QByteArray& chunk)
    {
        if (chunk.isEmpty())
            return;
        m_errorTail += chunk;
        if (m_errorTail.size() > kTailLimitBytes)
            m_errorTail = m_errorTail.right(kTailKeepBytes);
    }

    void exited(int exitCode)
    {
        // Both pipes are read to their end before the outcome is built.
        readProgress();
        if (!m_progressLine.isEmpty()) {
            report(m_progressLine);
            m_progressLine.clear();
        }
        appendError(m_process->readAllStandardError());
        tool_children::remove(m_listedPid);
        m_listedPid = 0;
        if (m_cancelRequested) {
            finish({FFmpegRunner::Outcome::Status::Cancelled, FFmpegRunner::cancelledText()});
        } else if (m_stalledText) {
            finish({FFmpegRunner::Outcome::Status::Failed, *m_stalledText, true});
        } else if (m_process->exitStatus() != QProcess::NormalExit || exitCode != 0 || reportsWriteError(m_errorTail)) {
            // ffmpeg may say its output couldn't be written and still exit with status 0.
            const QString fallback = QStringLiteral("exit ") + QString::number(exitCode);
            finish({FFmpegRunner::Outcome::Status::Failed, FFmpegRunner::failureText(m_errorTail, fallback)});
        } else {
            finish({FFmpegRunner::Outcome::Status::Succeeded, {}});
        }
    }

    void finish(const FFmpegRunner::Outcome& outcome)
    {
        if (m_finished)
            return;
        m_finished = true;
        // Deliver from the event loop, never from inside start(), so callers see one order.
        letGoOff(std::move(m_inputs));
        QTimer::singleShot(0, this, [this, outcome] {
            auto done = std::move(m_done);
            deleteLater();
            if (done)
                done(outcome);
        });
    }

    const double m_sourceDurationSeconds;
    FFmpegRunner::Progress m_progress;
    FFmpegRunner::Completion m_done;
    CancellationPtr m_cancellation;
    ReleasableProcess* m_process = nullptr;
    QString m_tool;
    OpenedFiles m_inputs; // what the child reads, held until it has started
    std::optional<stall_limit::ChildActivity> m_activity;
    QElapsedTimer m_lastProgress; // since the last progress line or byte read or written
    bool m_releaseArmed = false; // a SIGKILL was sent; the child is let go if it doesn't end
    std::optional<QString> m_stalledText; // set when the run was stopped for making no progress
    qint64 m_listedPid = 0; // listed for the kill at quit while the child runs
    QByteArray m_progressLine;
    QByteArray m_errorTail;
    bool m_cancelRequested = false;
    bool m_finished = false;
};

} // namespace

QString FFmpegRunner::cancelledText()
{
    return QStringLiteral("The operation was cancelled.");
}

QStringList FFmpegRunner::finalArguments(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return arguments;
    QStringList result = arguments;
    result.insert(result.size() - 1, QStringLiteral("pipe:1"));
    result.insert(result.size() - 2, QStringLiteral("-progress"));
    result.insert(result.size() - 3, QStringLiteral("-nostats"));
    return result;
}

std::optional<double> FFmpegRunner::progressOfLine(const QByteArray& line, double sourceDurationSeconds)
{
    static const QByteArray kKey = "out_time_ms=";
    QByteArray trimmed = line;
    if (trimmed.endsWith('\r'))
        trimmed.chop(1);
    if (!trimmed.startsWith(kKey))
        return std::nullopt;
    bool ok = false;
    const double microseconds = trimmed.mid(kKey.size()).toDouble(&ok);
    if (!ok || !(sourceDurationSeconds > 0))
        return -1.0;
    const double fraction = microseconds / 1'000'000.0 / sourceDurationSeconds;
    if (std::isnan(fraction))
        return -1.0;
    return std::clamp(fraction, 0.0, 1.0);
}

QString FFmpegRunner::failureText(const QByteArray& errorTail, const QString& fallback)
{
    const auto text = decodeUtf8(errorTextTail(errorTail, kFailureTextBytes));
    if (!text)
        return fallback;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

void FFmpegRunner::run(const QString& tool, const QStringList& arguments, double sourceDurationSeconds,
                       Progress progress, Completion done, const CancellationPtr& cancellation, QObject* context,
                       OpenedFiles inputs)
{
    QObject* parent = context ? context : QCoreApplication::instance();
    auto* state = new RunState(sourceDurationSeconds, std::move(progress), std::move(done), cancellation, parent);
    state->start(tool, finalArguments(arguments), std::move(inputs));
}

} // namespace varnel
