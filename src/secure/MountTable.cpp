#include "secure/MountTable.h"

#include "secure/SecureMode.h"

#include <QDir>
#include <QFile>

#include <sys/sysmacros.h>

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

namespace {

// The lines of the table, each split into its fields; lines too short to name a mount point are
// left out.
QList<QList<QByteArray>> mountLines(const QString& mountinfoPath)
{
    QFile file(mountinfoPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QList<QByteArray>> lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4)
            lines.append(std::move(fields));
    }
    return lines;
}

} // namespace

QStringList MountTable::mountPoints(const QString& mountinfoPath)
{
    QStringList points;
    for (const QList<QByteArray>& fields : mountLines(mountinfoPath))
        points.append(decodeField(fields[4]));
    return points;
}

QStringList MountTable::mountPointsOver(const QStringList& sourceNames, const QString& mountinfoPath)
{
    QStringList points;
    for (const QList<QByteArray>& fields : mountLines(mountinfoPath)) {
        // Optional fields end with a lone "-"; the type and the source follow it.
        const qsizetype separator = fields.indexOf(QByteArray("-"), 6);
        if (separator < 0 || separator + 2 >= fields.size())
            continue;
        const QString source = decodeField(fields[separator + 2]);
        const QString name = source.mid(source.lastIndexOf(u'/') + 1);
        if (sourceNames.contains(name))
            points.append(decodeField(fields[4]));
    }
    return points;
}

std::optional<dev_t> MountTable::deviceOf(const QString& path, const QString& mountinfoPath)
{
    const QString clean = QDir::cleanPath(path);
    std::optional<dev_t> device;
    for (const QList<QByteArray>& fields : mountLines(mountinfoPath)) {
        const QList<QByteArray> numbers = fields[2].split(':');
        bool majorOk = false;
        bool minorOk = false;
        if (decodeField(fields[4]) == clean && numbers.size() == 2) {
            const unsigned major = numbers[0].toUInt(&majorOk);
            const unsigned minor = numbers[1].toUInt(&minorOk);
            if (majorOk && minorOk)
                device = makedev(major, minor);
        }
    }
    return device;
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
