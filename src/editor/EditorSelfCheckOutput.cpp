#include "editor/EditorSelfCheckOutput.h"

#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace varnel {

bool writeSelfCheckFile(const QString& path, const QByteArray& bytes)
{
    QString error;
    // The folder is the caller's to make: a mistyped path gets no new folder tree.
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        error = QStringLiteral("Couldn't write %1: the folder doesn't exist").arg(path);
    else if (AtomicFile::write(path, bytes, &error))
        return true;
    // AtomicFile's message names the path and the reason.
    if (error.isEmpty())
        error = QStringLiteral("Couldn't write %1.").arg(path);
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return false;
}

void quitSelfCheck(int exitCode)
{
    QCoreApplication::exit(exitCode);
}

} // namespace varnel
