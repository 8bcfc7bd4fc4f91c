#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// The marker of AtomicFile's own temporary siblings, ".<name>.tmp-<random>"; the copies of a move
// across file systems carry ".move-" and are never cleaned up behind a mover's back.
constexpr QLatin1StringView kWriteMarker(".tmp-");
constexpr QLatin1StringView kMoveMarker(".move-");

QString temporaryName(const QString& fileName, QLatin1StringView marker)
{
    return QLatin1Char('.') + fileName + marker + QString::number(QRandomGenerator::global()->generate64(), 36);
}

QString temporarySibling(const QString& path, QLatin1StringView marker)
{
    const QFileInfo info(path);
    return info.absolutePath() + QLatin1Char('/') + temporaryName(info.fileName(), marker);
}

// The file a path finally names: symbolic links followed (relative ones from their own folder),
// the last target kept even when it doesn't exist yet. A loop or a link that can't be read
// leaves the path as it is, and the write then replaces the link.
QString linkTarget(const QString& path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        const QString link = info.symLinkTarget();
        if (link.isEmpty())
            return path;
        current = QDir::cleanPath(link);
    }
    return path;
}

// Whether a name in a folder is one of the temporaries with `marker`: ".", some name, the
// marker, then the random part in base 36.
bool isTemporaryName(QStringView name, QLatin1StringView marker)
{
    if (!name.startsWith(u'.'))
        return false;
    const qsizetype at = name.lastIndexOf(marker);
    if (at <= 1 || at + marker.size() == name.size())
        return false;
    for (const QChar c : name.mid(at + marker.size())) {
        if (!(c.isDigit() || (c >= u'a' && c <= u'z')))
            return false;
    }
    return true;
}

// Removes the write temporaries of earlier runs that were killed mid-write. A writer holds an
// exclusive flock on its temporary until it is renamed, so a temporary that can be locked has
// no writer any more.
void removeAbandonedTemporaries(const QString& folder)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(QFile::decodeName(entry->d_name), kWriteMarker))
            continue;
        const int fd = ::openat(dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirfd(dir), entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// Creates and locks a new write temporary; -1 with errno set on failure. The first write into
// a folder in this process first removes what earlier runs left there (only a process that
// died leaves a temporary behind, so once per folder is enough). Creating and locking happen
// under the same mutex as the cleaning, so the cleaning never sees this process's temporaries
// unlocked.
int createLockedTemporary(const QString& folder, const QByteArray& temporaryNative, unsigned mode)
{
    static QMutex mutex;
    static QSet<QString> cleanedFolders;
    const QMutexLocker lock(&mutex);
    if (!cleanedFolders.contains(folder)) {
        cleanedFolders.insert(folder);
        removeAbandonedTemporaries(folder);
    }
    const int fd = ::open(temporaryNative.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0)
        ::flock(fd, LOCK_EX); // dropped when the file is closed, after the rename
    return fd;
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

// Copies `from` to the new file `to` (FileMove::copyData). False on failure or stop; `to` may
// then hold part of the data.
bool copyFileData(const QString& from, const QString& to, const std::stop_token& stop)
{
    const int source = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return false;
    struct stat sourceInfo {};
    const int target = ::fstat(source, &sourceInfo) == 0
                           ? ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, sourceInfo.st_mode & 07777)
                           : -1;
    const bool copied = target >= 0 && FileMove::copyData(source, target, stop);
    if (target >= 0)
        ::close(target);
    ::close(source);
    return copied;
}

MoveResult copyAcrossFileSystems(const QString& from, const QString& to, const std::stop_token& stop)
{
    if (QFileInfo(from).isDir())
        return failure(MoveOutcome::Failed, QStringLiteral("Couldn't move the folder %1 to another disk.").arg(from));
    const QString temporary = temporarySibling(to, kMoveMarker);
    if (!copyFileData(from, temporary, stop)) {
        QFile::remove(temporary);
        if (stop.stop_requested())
            return failure(MoveOutcome::Failed, QStringLiteral("Stopped before %1 was moved.").arg(from));
        return failure(MoveOutcome::Failed, QStringLiteral("Couldn't copy %1 to %2.").arg(from, to));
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

bool AtomicFile::write(const QString& path, const QByteArray& data, QString* error, unsigned newFileMode)
{
    // A link is written through: its target gets the new content and the link stays a link.
    const QString target = linkTarget(path);
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) {
        setError(error, QStringLiteral("Couldn't create the folder %1.").arg(folder));
        return false;
    }

    const auto fail = [&](const QString& reason) {
        setError(error, QStringLiteral("Couldn't write %1: %2").arg(path, reason));
        return false;
    };
    const QByteArray targetNative = QFile::encodeName(target);
    const QByteArray temporaryNative = QFile::encodeName(temporarySibling(target, kWriteMarker));
    const int fd = createLockedTemporary(folder, temporaryNative, newFileMode);
    if (fd < 0)
        return fail(errnoText());
    // Keep the permissions of a file being replaced (a private file stays private).
    struct stat existing {};
    if (::stat(targetNative.constData(), &existing) == 0)
        ::fchmod(fd, existing.st_mode & 07777);

    const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
    const QString writeError = errnoText();
    if (!written) {
        ::unlink(temporaryNative.constData());
        ::close(fd);
        return fail(writeError);
    }
    if (::rename(temporaryNative.constData(), targetNative.constData()) != 0) {
        const QString renameError = errnoText();
        ::unlink(temporaryNative.constData());
        ::close(fd);
        return fail(renameError);
    }
    ::close(fd);
    syncFolder(folder);
    return true;
}

QString FileMove::copyName(const QString& fileName)
{
    return temporaryName(fileName, kMoveMarker);
}

bool FileMove::copyData(int source, int target, const std::stop_token& stop)
{
    struct stat sourceInfo {};
    if (::fstat(source, &sourceInfo) != 0)
        return false;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        if (stop.stop_requested())
            return false;
        const ssize_t got = ::read(source, buffer.data(), static_cast<size_t>(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (!writeAll(target, QByteArray::fromRawData(buffer.constData(), got)))
            return false;
    }
    return ::fchmod(target, sourceInfo.st_mode & 07777) == 0 && ::fsync(target) == 0; // durable before the source goes
}

MoveResult FileMove::moveNoReplace(const QString& from, const QString& to, std::stop_token stop)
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
        return copyAcrossFileSystems(from, to, stop);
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
            return copyAcrossFileSystems(from, to, stop);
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
