#include "secure/VaultTool.h"

#include "platform/Authenticator.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace varnel {
namespace {

constexpr qsizetype kMessageBytes = 300;

QProcess* startProcess(const QString& program, const QStringList& arguments, QByteArray& password, QObject* parent = nullptr,
                       bool endsWithParent = false)
{
    auto* process = new QProcess(parent);
    if (endsWithParent) {
        const pid_t parentPid = ::getpid();
        // Runs in the child between fork and exec: async-signal-safe calls only.
        process->setChildProcessModifier([parentPid] {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parentPid) // the parent died before the request took effect
                ::_exit(127);
        });
    }
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    if (password.isNull())
        process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    if (process->waitForStarted(-1) && !password.isNull()) {
        process->write(password);
        process->closeWriteChannel();
    }
    wipeSecret(password);
    return process;
}

} // namespace

VaultToolResult VaultTool::resultOf(QProcess& process, const QString& program)
{
    if (process.error() == QProcess::FailedToStart)
        return {false, process.errorString()};
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {true, {}};
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {false, VaultTool::failureMessage(program, code, process.readAllStandardError())};
}

QString VaultTool::failureMessage(const QString& program, int exitCode, const QByteArray& standardError)
{
    const QByteArray tail = standardError.right(kMessageBytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(tail);
    if (tail.isEmpty() || decoder.hasError())
        return QFileInfo(program).fileName() + QStringLiteral(" exit ") + QString::number(exitCode);
    return text;
}

void VaultTool::run(const QString& program, const QStringList& arguments, QByteArray password,
                    std::function<void(VaultToolResult)> done)
{
    QProcess* process = startProcess(program, arguments, password);
    if (process->state() == QProcess::NotRunning) {
        const VaultToolResult result = resultOf(*process, program);
        process->deleteLater();
        done(result);
        return;
    }
    QObject::connect(process, &QProcess::finished, process, [process, program, done = std::move(done)] {
        process->deleteLater();
        done(resultOf(*process, program));
    });
}

VaultToolResult VaultTool::runBlocking(const QString& program, const QStringList& arguments, QByteArray password)
{
    QProcess* process = startProcess(program, arguments, password);
    process->waitForFinished(-1);
    const VaultToolResult result = resultOf(*process, program);
    delete process;
    return result;
}

QProcess* VaultTool::startServing(const QString& program, const QStringList& arguments, QByteArray password, QObject* parent)
{
    return startProcess(program, arguments, password, parent, true);
}

} // namespace varnel
