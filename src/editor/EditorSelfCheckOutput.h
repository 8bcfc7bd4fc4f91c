#pragma once

#include <QByteArray>
#include <QString>

namespace varnel {

// How the editor's self-check runs put their reports and pictures on disk: atomically into a
// folder that must already exist. A file that can't be written is named on standard error
// with the reason, and the run then ends with exit status 1. Main thread.
bool writeSelfCheckFile(const QString& path, const QByteArray& bytes);

// Ends the process's event loop with `exitCode`, as a self-check run does when it is done.
void quitSelfCheck(int exitCode);

} // namespace varnel
