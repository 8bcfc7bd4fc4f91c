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
struct VaultToolResult {
    bool ok = false;
    // On failure: the last 300 bytes of standard error when they are UTF-8 text and not
    // empty, else "<tool name> exit N" (or the reason the tool didn't start).
    QString message;
};

class VaultTool {
public:
    // Starts the run and returns at once; `done` runs on the main thread when it ended.
    // Wipes its copy of `password`. Main thread.
    static void run(const QString& program, const QStringList& arguments, QByteArray password,
                    std::function<void(VaultToolResult)> done);
    // The same, waiting for the end (at quit and at start-up). Any thread.
    static VaultToolResult runBlocking(const QString& program, const QStringList& arguments, QByteArray password = {});

    // Starts a tool that keeps running in the foreground while it serves (gocryptfs -f) and
    // returns its process, owned by `parent`: running, or already ended when it could not
    // start (see resultOf). The child is sent SIGTERM when the thread that started it ends,
    // so call it on the main thread: when the program ends, crashed or killed, the tool ends
    // too (gocryptfs unmounts on SIGTERM). Wipes its copy of `password`.
    static QProcess* startServing(const QString& program, const QStringList& arguments, QByteArray password, QObject* parent);
    // How an ended run went: ok, or the failure text below (or why it didn't start).
    static VaultToolResult resultOf(QProcess& process, const QString& program);

    // The failure text of a run that ended with `exitCode` and wrote `standardError`.
    static QString failureMessage(const QString& program, int exitCode, const QByteArray& standardError);
};

} // namespace varnel
