#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace varnel {
namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString temporarySibling(const QString& path)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tmp-")
        + QString::number(QRandomGenerator::global()->generate64(), 36);
}

bool writeAll(int fd, const QByteArray& data)
{
    const char* cursor = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, cursor, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        cursor += written;
        left -= written;
    }
    return true;
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
#ifdef SYS_renameat2
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE));
#else
    errno = ENOSYS;
    return -1;
#endif
}

MoveResult failure(MoveOutcome outcome, const QString& text)
{
    return MoveResult{outcome, text};
}

MoveResult copyAcrossFileSystems(const QString& from, const QString& to)
{
    if (QFileInfo(from).isDir())
        return failure(MoveOutcome::Failed, QStringLiteral("Couldn't move the folder %1 to another disk.").arg(from));
    const QString temporary = temporarySibling(to);
    if (!QFile::copy(from, temporary)) {
        QFile::remove(temporary);
        return failure(MoveOutcome::Failed, QStringLiteral("Couldn't copy %1 to %2.").arg(from, to));
    }
    {
        // Make the copy durable before the source goes away.
        const int fd = ::open(QFile::encodeName(temporary).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    const MoveResult placed = FileMove::moveNoReplace(temporary, to);
    if (!placed.ok()) {
        QFile::remove(temporary);
        return placed;
    }
    if (!QFile::remove(from))
        return failure(MoveOutcome::Failed, QStringLiteral("Copied to %1 but couldn't remove %2.").arg(to, from));
    return MoveResult{MoveOutcome::Moved, {}};
}

} // namespace

bool AtomicFile::write(const QString& path, const QByteArray& data, QString* error)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) {
        setError(error, QStringLiteral("Couldn't create the folder %1.").arg(folder));
        return false;
    }
    const QString temporary = temporarySibling(path);
    const QByteArray temporaryNative = QFile::encodeName(temporary);
    const int fd = ::open(temporaryNative.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        setError(error, QStringLiteral("Couldn't write %1: %2").arg(path, errnoText()));
        return false;
    }
    // Keep the permissions of a file being replaced (a private file stays private).
    struct stat existing {};
    if (::stat(QFile::encodeName(path).constData(), &existing) == 0)
        ::fchmod(fd, existing.st_mode & 07777);

    const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
    const QString writeError = errnoText();
    ::close(fd);
    if (!written) {
        ::unlink(temporaryNative.constData());
        setError(error, QStringLiteral("Couldn't write %1: %2").arg(path, writeError));
        return false;
    }
    if (::rename(temporaryNative.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString renameError = errnoText();
        ::unlink(temporaryNative.constData());
        setError(error, QStringLiteral("Couldn't write %1: %2").arg(path, renameError));
        return false;
    }
    syncFolder(folder);
    return true;
}

MoveResult FileMove::moveNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat sourceInfo {};
    if (::lstat(source.constData(), &sourceInfo) != 0)
        return failure(MoveOutcome::Failed, QStringLiteral("Couldn't move %1: %2").arg(from, errnoText()));

    if (renameNoReplace(source, target) == 0)
        return MoveResult{MoveOutcome::Moved, {}};
    if (errno == EEXIST)
        return failure(MoveOutcome::DestinationExists, QStringLiteral("%1 already exists.").arg(to));
    if (errno == EXDEV)
        return copyAcrossFileSystems(from, to);
    if (errno != ENOSYS && errno != EINVAL)
        return failure(MoveOutcome::Failed, QStringLiteral("Couldn't move %1: %2").arg(from, errnoText()));

    // The file system has no no-replace rename: link then unlink never replaces either.
    if (!S_ISDIR(sourceInfo.st_mode)) {
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return MoveResult{MoveOutcome::Moved, {}};
        }
        if (errno == EEXIST)
            return failure(MoveOutcome::DestinationExists, QStringLiteral("%1 already exists.").arg(to));
        if (errno == EXDEV)
            return copyAcrossFileSystems(from, to);
    } else {
        struct stat targetInfo {};
        if (::lstat(target.constData(), &targetInfo) == 0)
            return failure(MoveOutcome::DestinationExists, QStringLiteral("%1 already exists.").arg(to));
        if (::rename(source.constData(), target.constData()) == 0)
            return MoveResult{MoveOutcome::Moved, {}};
    }
    return failure(MoveOutcome::Failed, QStringLiteral("Couldn't move %1: %2").arg(from, errnoText()));
}

} // namespace varnel
