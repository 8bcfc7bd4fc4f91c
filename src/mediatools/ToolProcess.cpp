#include "mediatools/ToolProcess.h"

#include <QProcess>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace varnel {
namespace {

QThreadPool& poolFor(ToolPriority priority)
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

void prepare(QProcess& process, const QString& tool, const QStringList& arguments)
{
    process.setProgram(tool);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
}

// Keeps only the last kFailureTailBytes of `tail` after appending `more`.
void appendTail(QByteArray& tail, const QByteArray& more)
{
    tail.append(more);
    if (tail.size() > ToolProcess::kFailureTailBytes)
        tail.remove(0, tail.size() - ToolProcess::kFailureTailBytes);
}

} // namespace

ToolProcess::RunResult ToolProcess::runBlocking(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    prepare(process, tool, arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    process.start();
    if (!process.waitForStarted(-1))
        return {false, process.errorString()};

    // Drain the error output while the child runs, keeping only its tail, so a long log
    // neither fills the pipe nor the memory.
    QByteArray tail;
    while (process.state() != QProcess::NotRunning) {
        const bool more = process.waitForReadyRead(-1);
        appendTail(tail, process.readAllStandardError());
        if (!more)
            break; // exited, or the child closed its error output
    }
    process.waitForFinished(-1);
    appendTail(tail, process.readAllStandardError());

    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {true, {}};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(tail);
    if (decoder.hasError())
        return {false, QStringLiteral("exit %1").arg(process.exitCode())};
    return {false, text};
}

QFuture<ToolProcess::RunResult> ToolProcess::run(const QString& tool, const QStringList& arguments)
{
    return QtConcurrent::run(&poolFor(ToolPriority::userInitiated),
                             [tool, arguments] { return runBlocking(tool, arguments); });
}

std::optional<QByteArray> ToolProcess::captureBlocking(const QString& tool, const QStringList& arguments,
                                                       ExitRule rule)
{
    QProcess process;
    prepare(process, tool, arguments);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return std::nullopt;
    QByteArray output;
    while (process.state() != QProcess::NotRunning) {
        const bool more = process.waitForReadyRead(-1);
        output.append(process.readAllStandardOutput());
        if (!more)
            break; // exited, or the child closed its output
    }
    process.waitForFinished(-1);
    output.append(process.readAllStandardOutput());
    if (rule == ExitRule::anyExit)
        return output;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return output;
}

QFuture<std::optional<QByteArray>> ToolProcess::capture(const QString& tool, const QStringList& arguments,
                                                        ToolPriority priority, ExitRule rule)
{
    return QtConcurrent::run(&poolFor(priority),
                             [tool, arguments, rule] { return captureBlocking(tool, arguments, rule); });
}

} // namespace varnel
