#include "secure/MountTable.h"

#include "platform/PathIdentity.h"

#include <QDir>
#include <QFile>

#include <algorithm>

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

// Whether the listed point `point` is where `path` mounts. The kernel lists mount points with
// their links resolved; `path` is matched as written (cleaned) and with the folders holding it
// resolved, never by entering it: a mount whose file system hangs is never asked.
bool isListedAs(const QString& point, const QString& clean, const QString& entry)
{
    return point == clean || point == entry;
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
    const QString clean = cleanAbsolutePath(path);
    const QString entry = resolvedEntryPath(clean);
    std::optional<dev_t> device;
    for (const QList<QByteArray>& fields : mountLines(mountinfoPath)) {
        const QList<QByteArray> numbers = fields[2].split(':');
        bool majorOk = false;
        bool minorOk = false;
        if (isListedAs(decodeField(fields[4]), clean, entry) && numbers.size() == 2) {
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
    const QString clean = cleanAbsolutePath(path);
    const QString entry = resolvedEntryPath(clean);
    const QStringList points = mountPoints(mountinfoPath);
    return std::any_of(points.cbegin(), points.cend(), [&](const QString& point) { return isListedAs(point, clean, entry); });
}

QString MountTable::mountPointHolding(const QString& path, const QString& mountinfoPath)
{
    // The mount points are resolved already: only the path is, once.
    const QString resolved = resolvedPath(path);
    QString best;
    for (const QString& point : mountPoints(mountinfoPath)) {
        if (isResolvedPathInside(resolved, point) && point.size() > best.size())
            best = point;
    }
    return best;
}

} // namespace varnel
