#include "mediatools/FFmpegRunner.h"

#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <cmath>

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

// One run: owns the child and the buffers; deletes itself after delivering the outcome.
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

    void start(const QString& tool, const QStringList& arguments)
    {
        if (m_cancellation && m_cancellation->isCancelled()) {
            finish({FFmpegRunner::Outcome::Status::Cancelled, FFmpegRunner::cancelledText()});
            return;
        }
        m_process = new QProcess(this);
        m_process->setProgram(tool);
        m_process->setArguments(arguments);
        // Every caller's list carries "-nostdin"; the null device makes sure anyway.
        m_process->setStandardInputFile(QProcess::nullDevice());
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
                if (m_process->state() != QProcess::NotRunning)
                    m_process->terminate();
            });
        }
        m_process->start();
    }

private:
    void readProgress()
    {
        m_progressLine += m_process->readAllStandardOutput();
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
        if (m_cancelRequested) {
            finish({FFmpegRunner::Outcome::Status::Cancelled, FFmpegRunner::cancelledText()});
        } else if (m_process->exitStatus() != QProcess::NormalExit || exitCode != 0) {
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
    QProcess* m_process = nullptr;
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
    const auto text = decodeUtf8(errorTail.right(kFailureTextBytes));
    if (!text)
        return fallback;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

void FFmpegRunner::run(const QString& tool, const QStringList& arguments, double sourceDurationSeconds,
                       Progress progress, Completion done, const CancellationPtr& cancellation, QObject* context)
{
    auto* state = new RunState(sourceDurationSeconds, std::move(progress), std::move(done), cancellation, context);
    state->start(tool, finalArguments(arguments));
}

} // namespace varnel
