#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>

namespace varnel::test {

// The version project(VERSION …) names in the source tree's CMakeLists.txt; empty when the
// file can't be read (the tests run with VARNEL_SOURCE_DIR set by CTest).
inline QString projectVersionInCMakeLists()
{
    QFile file(qEnvironmentVariable("VARNEL_SOURCE_DIR") + QStringLiteral("/CMakeLists.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression pattern(QStringLiteral(R"(project\s*\([^)]*\bVERSION\s+([0-9.]+))"));
    return pattern.match(QString::fromUtf8(file.readAll())).captured(1);
}

} // namespace varnel::test
