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
        error = QStringLiteral("the folder doesn't exist");
    else if (AtomicFile::write(path, bytes, &error))
        return true;
    if (error.isEmpty())
        error = QStringLiteral("the file couldn't be written");
    std::fprintf(stderr, "Couldn't write %s: %s\n", qPrintable(path), qPrintable(error));
    return false;
}

void quitSelfCheck(int exitCode)
{
    QCoreApplication::exit(exitCode);
}

} // namespace varnel
