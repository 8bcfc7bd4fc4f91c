#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;

namespace varnel {

// One run of a vault tool (gocryptfs, fusermount3) as a child process: an argument list,
// never a shell line; the password, when given, goes to standard input and never into the
// arguments; standard output is never kept (gocryptfs -init prints the master key without -q).
//
// Nothing here waits for a child to start: a child can be held before its exec for as long as
// a disk doesn't answer (it closes its copies of the program's open files there, and closing a
// file on a stalled FUSE mount waits for its daemon). The password is written once the child
// has started, and every wait has a bound past which the child is killed and let go of.
struct VaultToolResult {
    bool ok = false;
    // On failure: the last 300 bytes of standard error when they are UTF-8 text and not
    // empty, else "<tool name> exit N" (or the reason the tool didn't start, or "<tool name>
    // didn't answer within N s").
    QString message;
};

class VaultTool {
public:
    // How long a run may take before it is given up: far more than the tools need (gocryptfs
    // -init spends about a second on its key derivation, fusermount3 milliseconds).
    static constexpr int kRunBoundMs = 60000;

    // Starts the run and returns at once; `done` runs on the main thread when it ended, or
    // once `boundMs` passed without an end (the child is then killed and let go of). Wipes its
    // copy of `password`. Main thread.
    static void run(const QString& program, const QStringList& arguments, QByteArray password,
                    std::function<void(VaultToolResult)> done, int boundMs = kRunBoundMs);
    // The same, waiting for the end for `boundMs` at most (at quit and at start-up). Any thread.
    static VaultToolResult runBlocking(const QString& program, const QStringList& arguments, QByteArray password = {},
                                       int boundMs = kRunBoundMs);

    // Starts a tool that keeps running in the foreground while it serves (gocryptfs -f) and
    // returns its process (a ReleasableProcess), owned by `parent`, at once: starting, or
    // already ended when it could not start (see resultOf; its errorOccurred tells of a start
    // that failed later). The child is sent SIGTERM when the thread that started it ends, so
    // call it on the main thread: when the program ends, crashed or killed, the tool ends too
    // (gocryptfs unmounts on SIGTERM). Wipes its copy of `password`.
    static QProcess* startServing(const QString& program, const QStringList& arguments, QByteArray password, QObject* parent);
    // How an ended run went: ok, or the failure text below (or why it didn't start).
    static VaultToolResult resultOf(QProcess& process, const QString& program);

    // The failure text of a run that ended with `exitCode` and wrote `standardError`.
    static QString failureMessage(const QString& program, int exitCode, const QByteArray& standardError);
    // The failure text of a run given up after `boundMs`.
    static QString notAnsweredMessage(const QString& program, int boundMs);
};

} // namespace varnel
