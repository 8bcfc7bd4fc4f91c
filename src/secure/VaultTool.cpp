#include "secure/VaultTool.h"

#include "platform/Authenticator.h"
#include "platform/ReleasableProcess.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

namespace varnel {
namespace {

constexpr qsizetype kMessageBytes = 300;

// A password waiting for its child to start; wiped once written or once the run is over.
using PendingPassword = std::shared_ptr<QByteArray>;

PendingPassword pending(QByteArray& password)
{
    auto held = std::make_shared<QByteArray>(std::move(password));
    wipeSecret(password);
    return held;
}

// Configures `process` for a run; standard input is a pipe only when a password is to be written.
void prepare(QProcess& process, const QString& program, const QStringList& arguments, bool sendsPassword)
{
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!sendsPassword)
        process.setStandardInputFile(QProcess::nullDevice());
}

// Writes the password once the child runs, never waiting for that: the child may be held
// before its exec (see the header).
void writePasswordOnStart(QProcess& process, const PendingPassword& password)
{
    if (password->isNull())
        return;
    QObject::connect(&process, &QProcess::started, &process, [&process, password] {
        process.write(*password);
        process.closeWriteChannel();
        wipeSecret(*password);
    });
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

QString VaultTool::notAnsweredMessage(const QString& program, int boundMs)
{
    return QStringLiteral("%1 didn't answer within %2 s").arg(QFileInfo(program).fileName()).arg((boundMs + 999) / 1000);
}

void VaultTool::run(const QString& program, const QStringList& arguments, QByteArray password,
                    std::function<void(VaultToolResult)> done, int boundMs)
{
    const PendingPassword secret = pending(password);
    auto* process = new ReleasableProcess();
    prepare(*process, program, arguments, !secret->isNull());
    writePasswordOnStart(*process, secret);
    auto* bound = new QTimer(process);
    bound->setSingleShot(true);
    // Once, whichever comes first: the end, a start that failed, or the bound.
    const auto end = [process, bound, secret, done = std::move(done)](const VaultToolResult& result) {
        wipeSecret(*secret);
        bound->stop();
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        process->release(); // a child past its bound is killed and not waited for
        process->deleteLater();
        done(result);
    };
    QObject::connect(process, &QProcess::finished, process, [end, process, program] { end(resultOf(*process, program)); });
    QObject::connect(process, &QProcess::errorOccurred, process, [end, process, program](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end(resultOf(*process, program));
    });
    QObject::connect(bound, &QTimer::timeout, process, [end, program, boundMs] { end({false, notAnsweredMessage(program, boundMs)}); });
    bound->start(boundMs);
    process->start();
}

VaultToolResult VaultTool::runBlocking(const QString& program, const QStringList& arguments, QByteArray password, int boundMs)
{
    const PendingPassword secret = pending(password);
    const QDeadlineTimer deadline(boundMs);
    ReleasableProcess process;
    prepare(process, program, arguments, !secret->isNull());
    process.start();
    // A bounded wait for the start too: the child may be held before its exec.
    const bool started = process.waitForStarted(int(deadline.remainingTime()));
    if (started && !secret->isNull()) {
        process.write(*secret);
        process.closeWriteChannel();
    }
    wipeSecret(*secret);
    if (!started && process.error() == QProcess::FailedToStart && process.state() == QProcess::NotRunning)
        return resultOf(process, program);
    if (!started || !process.waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 0)))) {
        process.release();
        return {false, notAnsweredMessage(program, boundMs)};
    }
    return resultOf(process, program);
}

QProcess* VaultTool::startServing(const QString& program, const QStringList& arguments, QByteArray password, QObject* parent)
{
    const PendingPassword secret = pending(password);
    auto* process = new ReleasableProcess(parent);
    const pid_t parentPid = ::getpid();
    // Runs in the child between fork and exec: async-signal-safe calls only. The server leads a
    // session of its own: a hang-up of the terminal the program runs in, or the kernel's SIGHUP
    // to a process group left orphaned with a stopped member, would end it without unmounting
    // (a dead mount stays behind); it ends by the SIGTERM of its parent's death instead, or by
    // the program's own lock.
    process->setChildProcessModifier([parentPid] {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parentPid) // the parent died before the request took effect
            ::_exit(127);
    });
    prepare(*process, program, arguments, !secret->isNull());
    writePasswordOnStart(*process, secret);
    QObject::connect(process, &QProcess::errorOccurred, process, [secret](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            wipeSecret(*secret);
    });
    process->start();
    return process;
}

} // namespace varnel
