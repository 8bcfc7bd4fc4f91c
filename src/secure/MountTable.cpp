#include "secure/MountTable.h"

#include "secure/SecureMode.h"

#include <QDir>
#include <QFile>

namespace varnel {

QString MountTable::decodeField(const QByteArray& field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](qsizetype at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            bytes.append(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
        } else {
            bytes.append(field[i]);
        }
    }
    return QFile::decodeName(bytes);
}

QStringList MountTable::mountPoints(const QString& mountinfoPath)
{
    QFile file(mountinfoPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList points;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4)
            points.append(decodeField(fields[4]));
    }
    return points;
}

bool MountTable::isMountPoint(const QString& path, const QString& mountinfoPath)
{
    return mountPoints(mountinfoPath).contains(QDir::cleanPath(path));
}

QString MountTable::mountPointHolding(const QString& path, const QString& mountinfoPath)
{
    const QString clean = QDir::cleanPath(path);
    QString best;
    for (const QString& point : mountPoints(mountinfoPath)) {
        if (isPathInside(clean, point) && point.size() > best.size())
            best = point;
    }
    return best;
}

} // namespace varnel
