#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace varnel {

// The mount points the kernel lists in a mountinfo file (/proc/self/mountinfo; tests give a
// file of their own). Field 5 of each line, with the kernel's octal escapes (\040 for a space,
// \011, \012, \134) decoded. Blocking file read; any thread.
class MountTable {
public:
    static constexpr const char* kSystemFile = "/proc/self/mountinfo";

    static QStringList mountPoints(const QString& mountinfoPath = QString::fromLatin1(kSystemFile));
    static bool isMountPoint(const QString& path, const QString& mountinfoPath = QString::fromLatin1(kSystemFile));
    // The listed mount point that holds `path` (the longest one it lies under); empty when
    // none does.
    static QString mountPointHolding(const QString& path, const QString& mountinfoPath = QString::fromLatin1(kSystemFile));
    // The device of the mount at `path` (field 3, "major:minor"; the files on it have it as
    // st_dev), the one listed last when several are stacked there; none when nothing is.
    static std::optional<dev_t> deviceOf(const QString& path, const QString& mountinfoPath = QString::fromLatin1(kSystemFile));
    // The mount points of the mounts whose source (the field after " - " and the type: what
    // gocryptfs names its cipher folder by) is a folder named one of `sourceNames`.
    static QStringList mountPointsOver(const QStringList& sourceNames,
                                       const QString& mountinfoPath = QString::fromLatin1(kSystemFile));
    // One escaped field decoded.
    static QString decodeField(const QByteArray& field);
};

} // namespace varnel
