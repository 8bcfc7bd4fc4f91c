#include "secure/VaultMove.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace varnel {
namespace {

QString notUnlocked()
{
    return QStringLiteral("The Secure Vault isn't unlocked.");
}

QString stoppedBefore(const QString& source)
{
    return QStringLiteral("Stopped before %1 was moved.").arg(source);
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A descriptor closed with its scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Descriptor& operator=(Descriptor&&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The folder `name` in `at`, opened without following a link, and only when it lies on `device`.
Descriptor openFolderOn(int at, const QByteArray& name, dev_t device)
{
    Descriptor folder(::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!folder.valid() || ::fstat(folder.get(), &info) != 0 || info.st_dev != device)
        return Descriptor();
    return folder;
}

// Calls `visit` with its folder for every entry below `folder` that is no folder, depth first,
// links not followed; a folder that can't be read is passed over. False when stopped.
using Visit = std::function<void(int folder, const char* name, unsigned char type)>;
bool walk(int folder, const std::stop_token& stop, const Visit& visit)
{
    const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!dir) {
        if (own >= 0)
            ::close(own);
        return !stop.stop_requested();
    }
    ::rewinddir(dir); // the copy shares its position with `folder`
    bool finished = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (stop.stop_requested()) {
            finished = false;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        unsigned char type = entry->d_type;
        struct stat info {};
        if (type == DT_UNKNOWN && ::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            type = IFTODT(info.st_mode);
        if (type != DT_DIR) {
            visit(::dirfd(dir), name, type);
            continue;
        }
        const Descriptor inner(::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.valid() && !walk(inner.get(), stop, visit)) {
            finished = false;
            break;
        }
    }
    ::closedir(dir);
    return finished && !stop.stop_requested();
}

// The bytes of the regular files below `folder`; none when stopped.
std::optional<qint64> bytesBelow(int folder, const std::stop_token& stop)
{
    qint64 total = 0;
    const bool finished = walk(folder, stop, [&total](int at, const char* name, unsigned char type) {
        struct stat info {};
        if (type == DT_REG && ::fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            total += info.st_size;
    });
    return finished ? std::optional(total) : std::nullopt;
}

// The bytes of a file (a link's target) or of the regular files below a folder; none when stopped.
std::optional<qint64> sourceBytes(const QString& source, const std::stop_token& stop)
{
    const QByteArray path = QFile::encodeName(source);
    struct stat info {};
    if (::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        const Descriptor folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        return folder.valid() ? bytesBelow(folder.get(), stop) : std::optional<qint64>(0);
    }
    return ::stat(path.constData(), &info) == 0 ? info.st_size : 0;
}

// Gives the finished copy its name in `folder` without replacing anything there.
bool placeNoReplace(int folder, const QByteArray& copy, const QByteArray& name)
{
    if (::renameat2(folder, copy.constData(), folder, name.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != ENOSYS && errno != EINVAL)
        return false;
    // The file system has no no-replace rename: a link, then an unlink, never replaces either.
    if (::linkat(folder, copy.constData(), folder, name.constData(), 0) != 0)
        return false;
    ::unlinkat(folder, copy.constData(), 0);
    return true;
}

// Copies the file `from` to `name` in `folder` (shown as `to`) and then deletes it. Empty on success.
QString moveFile(const QString& from, int folder, const QString& name, const QString& to, const std::stop_token& stop)
{
    const Descriptor source(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!source.valid() || ::fstat(source.get(), &info) != 0)
        return QStringLiteral("Couldn't copy %1 to %2.").arg(from, to);
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("Couldn't move the folder %1 to another disk.").arg(from);
    const QByteArray copy = QFile::encodeName(FileMove::copyName(name));
    bool copied = false;
    {
        const Descriptor target(::openat(folder, copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 07777));
        copied = target.valid() && FileMove::copyData(source.get(), target.get(), stop);
    }
    if (!copied) {
        ::unlinkat(folder, copy.constData(), 0);
        return stop.stop_requested() ? stoppedBefore(from) : QStringLiteral("Couldn't copy %1 to %2.").arg(from, to);
    }
    if (!placeNoReplace(folder, copy, QFile::encodeName(name))) {
        const QString error = errno == EEXIST ? QStringLiteral("%1 already exists.").arg(to)
                                              : QStringLiteral("Couldn't move %1: %2").arg(from, errnoText());
        ::unlinkat(folder, copy.constData(), 0);
        return error;
    }
    if (!QFile::remove(from))
        return QStringLiteral("Copied to %1 but couldn't remove %2.").arg(to, from);
    return {};
}

// Moves `from` to `name` in `folder` (shown as `to`), a folder file by file. Empty on success.
QString moveTree(const QString& from, int folder, const QString& name, const QString& to, dev_t device, const std::stop_token& stop)
{
    if (stop.stop_requested())
        return stoppedBefore(from);
    struct stat info {};
    if (::lstat(QFile::encodeName(from).constData(), &info) != 0)
        return QStringLiteral("Couldn't move %1: %2").arg(from, errnoText());
    if (!S_ISDIR(info.st_mode))
        return moveFile(from, folder, name, to, stop);
    const QByteArray nativeName = QFile::encodeName(name);
    if (::mkdirat(folder, nativeName.constData(), 0777) != 0)
        return QStringLiteral("Couldn't create %1.").arg(to);
    const Descriptor made = openFolderOn(folder, nativeName, device);
    if (!made.valid())
        return QStringLiteral("Couldn't create %1.").arg(to);
    const QDir source(from);
    for (const QString& entry : source.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString error = moveTree(source.filePath(entry), made.get(), entry, to + QLatin1Char('/') + entry, device, stop);
        if (!error.isEmpty())
            return error;
    }
    if (!QDir().rmdir(from))
        return QStringLiteral("Couldn't remove %1 after moving its content.").arg(from);
    return {};
}

} // namespace

QString VaultMove::freeName(int folder, const QString& fileName)
{
    const auto isFree = [folder](const QString& name) {
        struct stat info {};
        return ::fstatat(folder, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0;
    };
    if (isFree(fileName))
        return fileName;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0;
    const QString stem = hasExtension ? fileName.left(dot) : fileName;
    const QString extension = hasExtension ? fileName.mid(dot) : QString();
    for (int count = 2;; ++count) {
        const QString candidate = stem + QLatin1Char(' ') + QString::number(count) + extension;
        if (isFree(candidate))
            return candidate;
    }
}

VaultMoveResult VaultMove::moveIn(const QString& source, const QString& mountPath, dev_t device, qint64 ceilingBytes,
                                  const std::stop_token& stop)
{
    const Descriptor root = openFolderOn(AT_FDCWD, QFile::encodeName(mountPath), device);
    if (!root.valid())
        return {std::nullopt, notUnlocked()};
    // gocryptfs has no size of its own: the ceiling is kept here, as a full image would.
    const std::optional<qint64> vaultBytes = bytesBelow(root.get(), stop);
    const std::optional<qint64> movedBytes = vaultBytes ? sourceBytes(source, stop) : std::nullopt;
    if (!movedBytes)
        return {std::nullopt, stoppedBefore(source)};
    if (*vaultBytes + *movedBytes > ceilingBytes)
        return {std::nullopt, QStringLiteral("No space left on device")};
    const QString name = freeName(root.get(), QFileInfo(source).fileName());
    const QString destination = mountPath + QLatin1Char('/') + name;
    const QString error = moveTree(source, root.get(), name, destination, device, stop);
    if (!error.isEmpty())
        return {std::nullopt, error};
    return {destination, {}};
}

void VaultMove::removeCutShortCopies(const QString& mountPath, dev_t device, const std::stop_token& stop)
{
    const Descriptor root = openFolderOn(AT_FDCWD, QFile::encodeName(mountPath), device);
    if (!root.valid())
        return;
    walk(root.get(), stop, [](int folder, const char* name, unsigned char type) {
        if (type == DT_REG && FileMove::isCopyName(QFile::decodeName(name)))
            ::unlinkat(folder, name, 0);
    });
}

} // namespace varnel
