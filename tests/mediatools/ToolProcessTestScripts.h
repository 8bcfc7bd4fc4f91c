#pragma once

#include "support/TempDir.h"

#include <QFile>
#include <QString>

namespace varnel::test {

// Writes an executable /bin/sh script named `name` into `dir` and returns its path.
inline QString writeScript(const TempDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.write(name, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                    | QFileDevice::ExeOther);
    return path;
}

} // namespace varnel::test
