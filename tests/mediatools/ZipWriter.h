#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace varnel::test {

// Builds a zip archive in memory with stored (uncompressed) entries, for installer tests.
struct ZipEntry {
    QString name; // may contain "/" for a file inside a folder
    QByteArray data;
    bool executable = true;
};
QByteArray makeZip(const QList<ZipEntry>& entries);

} // namespace varnel::test
