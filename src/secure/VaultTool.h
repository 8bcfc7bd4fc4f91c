#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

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

    // The failure text of a run that ended with `exitCode` and wrote `standardError`.
    static QString failureMessage(const QString& program, int exitCode, const QByteArray& standardError);
};

} // namespace varnel
