/*
 * Creates a folder, then sets its mode explicitly, because mkpath() leaves an existing folder's
 * rights alone.
 */
#include "secure/PrivateFolder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace varnel {

bool makePrivateFolder(const QString& path)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

} // namespace varnel
