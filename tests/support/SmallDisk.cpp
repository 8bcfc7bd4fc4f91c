/*
 * Mounts a size-limited tmpfs over a folder and brings its free space to a wanted figure by
 * allocating one filler file. Both constructors end in mount(), which records either success or
 * the reason a test can skip with. leaveFree() drops the old filler, measures, allocates the
 * difference and measures again, so its result rests on what the disk reports.
 */
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace varnel::test {
namespace {

constexpr qint64 kPageBytes = 4096;
const char* const kFillingName = ".filling";

} // namespace

SmallDisk::SmallDisk(qint64 bytes)
    : m_path(m_dir.path())
{
    mount(bytes);
}

SmallDisk::SmallDisk(const QString& folder, qint64 bytes)
    : m_path(folder)
{
    QDir().mkpath(folder);
    mount(bytes);
}

void SmallDisk::mount(qint64 bytes)
{
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0)
        m_mounted = true;
    else
        m_skipReason = QStringLiteral("can't mount a tmpfs (%1): the full-disk tests need root").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

qint64 SmallDisk::freeBytes() const
{
    struct statvfs status {};
    if (::statvfs(QFile::encodeName(m_path).constData(), &status) != 0)
        return 0;
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}

void SmallDisk::release()
{
    QFile::remove(file(QLatin1String(kFillingName)));
}

bool SmallDisk::leaveFree(qint64 bytes)
{
    release();
    // The integer division drops a part page: 10000 becomes 8192, and a negative request becomes
    // 0.
    const qint64 wanted = std::max<qint64>(0, bytes) / kPageBytes * kPageBytes;
    const qint64 filling = freeBytes() - wanted;
    if (filling < 0)
        return false;
    if (filling == 0)
        return true;
    const int fd = ::open(QFile::encodeName(file(QLatin1String(kFillingName))).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // posix_fallocate() takes real blocks, where merely setting the length would leave a sparse
    // file that uses no space.
    const bool filled = ::posix_fallocate(fd, 0, filling) == 0;
    ::close(fd);
    return filled && freeBytes() == wanted;
}

QList<SmallDisk::Level> SmallDisk::levelsFor(qint64 outputBytes)
{
    // For an output of 20480 bytes the levels are 0, 8192 and 20479; leaveFree() rounds the last
    // down to 16384.
    return {{"NothingFree", 0}, {"AFewKiBShort", outputBytes - 12 * 1024}, {"JustShortOfTheEnd", outputBytes - 1}};
}

} // namespace varnel::test
