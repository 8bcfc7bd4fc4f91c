#pragma once

#include "support/TempDir.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>

namespace varnel::test {

// The version project(VERSION …) names in the source tree's CMakeLists.txt; empty when the
// file can't be read.
inline QString projectVersionInCMakeLists()
{
    QFile file(sourcePath(QStringLiteral("CMakeLists.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression pattern(QStringLiteral(R"(project\s*\([^)]*\bVERSION\s+([0-9.]+))"));
    return pattern.match(QString::fromUtf8(file.readAll())).captured(1);
}

} // namespace varnel::test
