#include "secure/VaultMove.h"

#include "library/VaultWorkFolder.h"
#include "mediatools/ConvertedCopyStore.h"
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

QString errnoText(int error = errno)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// "Couldn't copy … to …", with the system's reason when there is one ("No space left on device").
QString copyFailed(const QString& from, const QString& to, int error)
{
    if (error == 0)
        return QStringLiteral("Couldn't copy %1 to %2.").arg(from, to);
    return QStringLiteral("Couldn't copy %1 to %2: %3.").arg(from, to, errnoText(error));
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

// Deletes everything below the open folder `folder`, its folders (those on `device`) emptied
// and removed, links not followed. Failures are passed over.
void removeBelow(int folder, dev_t device)
{
    const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!dir) {
        if (own >= 0)
            ::close(own);
        return;
    }
    ::rewinddir(dir);
    // Listed first: a folder read while entries are removed from it may pass some over.
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
    }
    for (const QByteArray& name : names) {
        const Descriptor inner = openFolderOn(::dirfd(dir), name, device);
        if (!inner.valid()) {
            ::unlinkat(::dirfd(dir), name.constData(), 0);
            continue;
        }
        removeBelow(inner.get(), device);
        ::unlinkat(::dirfd(dir), name.constData(), AT_REMOVEDIR);
    }
    ::closedir(dir);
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

// The vault's work folder, made when missing: moves copy there and rename each finished copy
// into place, so an unlock can empty it without touching anything else in the vault.
Descriptor openWorkFolder(int root, dev_t device)
{
    if (::mkdirat(root, VaultMove::kWorkFolderName, 0700) != 0 && errno != EEXIST)
        return Descriptor();
    return openFolderOn(root, QByteArray(VaultMove::kWorkFolderName), device);
}

// The bytes of a regular file, or of the regular files below a folder, links not followed;
// none when stopped. Nothing else is moved, so nothing else counts.
std::optional<qint64> sourceBytes(const QString& source, const std::stop_token& stop)
{
    const QByteArray path = QFile::encodeName(source);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return 0;
    if (S_ISREG(info.st_mode))
        return info.st_size;
    if (!S_ISDIR(info.st_mode))
        return 0;
    const Descriptor folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return folder.valid() ? bytesBelow(folder.get(), stop) : std::optional<qint64>(0);
}

// Gives the finished copy `copy` in `work` the name `name` in `folder` without replacing
// anything there. Both lie in the vault, so this is a rename within one mount.
bool placeNoReplace(int work, const QByteArray& copy, int folder, const QByteArray& name)
{
    if (::renameat2(work, copy.constData(), folder, name.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != ENOSYS && errno != EINVAL)
        return false;
    // The file system has no no-replace rename: a link, then an unlink, never replaces either.
    if (::linkat(work, copy.constData(), folder, name.constData(), 0) != 0)
        return false;
    ::unlinkat(work, copy.constData(), 0);
    return true;
}

// Whether `path` still names the file whose status was `copied`, unchanged since.
bool isStillTheCopiedFile(const QString& path, const struct stat& copied)
{
    struct stat now {};
    return ::lstat(QFile::encodeName(path).constData(), &now) == 0 && now.st_dev == copied.st_dev && now.st_ino == copied.st_ino
           && now.st_size == copied.st_size && now.st_mtim.tv_sec == copied.st_mtim.tv_sec
           && now.st_mtim.tv_nsec == copied.st_mtim.tv_nsec;
}

// One move's shared state, and the items it leaves at their source.
struct MoveState {
    int work; // the vault's work folder
    dev_t device;
    const std::stop_token& stop;
    const VaultMove::CopyPlaced& placed;
    QStringList moved;    // regular files now in the vault and gone from their source
    QStringList notMoved; // neither folders nor regular files
    QStringList changed;  // changed during their copy: in the vault and at the source

    qsizetype leftAtSource() const { return notMoved.size() + changed.size(); }
};

// Copies the regular file `from` to `name` in `folder` (shown as `to`) and then deletes it,
// unless it changed meanwhile. Empty on success or when it stays at the source.
QString moveFile(const QString& from, int folder, const QString& name, const QString& to, MoveState& move)
{
    // Opening never blocks (a FIFO without a writer would); the type is decided on the descriptor.
    const Descriptor source(::open(QFile::encodeName(from).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat copied {};
    if (!source.valid() && errno == ELOOP) { // swapped for a link since it was listed
        move.notMoved << from;
        return {};
    }
    if (!source.valid() || ::fstat(source.get(), &copied) != 0)
        return copyFailed(from, to, errno);
    if (!S_ISREG(copied.st_mode)) {
        move.notMoved << from;
        return {};
    }
    const QByteArray copy = QFile::encodeName(FileMove::copyName(name));
    bool finished = false;
    int failure = 0; // why the copy failed: a full disk's ENOSPC above all
    {
        const Descriptor target(
            ::openat(move.work, copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, copied.st_mode & 07777));
        errno = 0;
        finished = target.valid() && FileMove::copyData(source.get(), target.get(), move.stop);
        failure = finished ? 0 : errno;
    }
    if (!finished) {
        ::unlinkat(move.work, copy.constData(), 0);
        return move.stop.stop_requested() ? stoppedBefore(from) : copyFailed(from, to, failure);
    }
    if (!placeNoReplace(move.work, copy, folder, QFile::encodeName(name))) {
        const QString error = errno == EEXIST ? QStringLiteral("%1 already exists.").arg(to)
                                              : QStringLiteral("Couldn't move %1: %2").arg(from, errnoText());
        ::unlinkat(move.work, copy.constData(), 0);
        return error;
    }
    if (move.placed)
        move.placed(from);
    // A file replaced or written to during the copy isn't the one in the vault: it stays.
    if (!isStillTheCopiedFile(from, copied)) {
        move.changed << from;
        return {};
    }
    if (!QFile::remove(from))
        return QStringLiteral("Copied to %1 but couldn't remove %2.").arg(to, from);
    move.moved << from;
    return {};
}

// What a move leaves at the source, in the words of its answer; empty when nothing stayed.
QString leftAtSourceText(const MoveState& move)
{
    QStringList left;
    if (!move.notMoved.isEmpty())
        left << QStringLiteral("Only folders and regular files are moved; left where they were: %1.").arg(move.notMoved.join(QStringLiteral(", ")));
    if (!move.changed.isEmpty())
        left << QStringLiteral("Changed during the move, so copied and also left where they were: %1.")
                    .arg(move.changed.join(QStringLiteral(", ")));
    return left.join(QLatin1Char(' '));
}

// The answer of a move cut short (a full disk, a stop): why, then what had moved by then and
// what stayed, as a finished move tells what stayed.
QString cutShortText(const QString& error, const QString& source, bool isFolder, const QString& destination, const MoveState& move)
{
    QStringList parts{error};
    if (!move.moved.isEmpty()) {
        parts << QStringLiteral("Moved into %1 before that: %2.").arg(destination, move.moved.join(QStringLiteral(", ")));
    }
    if (isFolder)
        parts << QStringLiteral("Everything else is still in %1.").arg(source);
    const QString left = leftAtSourceText(move);
    if (!left.isEmpty())
        parts << left;
    return parts.join(QLatin1Char(' '));
}

// Moves `from` to `name` in `folder` (shown as `to`), a folder file by file; anything but
// folders and regular files stays, and so does a folder that still holds something. Empty on
// success.
QString moveTree(const QString& from, int folder, const QString& name, const QString& to, MoveState& move)
{
    if (move.stop.stop_requested())
        return stoppedBefore(from);
    struct stat info {};
    if (::lstat(QFile::encodeName(from).constData(), &info) != 0)
        return QStringLiteral("Couldn't move %1: %2").arg(from, errnoText());
    if (S_ISREG(info.st_mode))
        return moveFile(from, folder, name, to, move);
    if (!S_ISDIR(info.st_mode)) {
        move.notMoved << from;
        return {};
    }
    const QByteArray nativeName = QFile::encodeName(name);
    if (::mkdirat(folder, nativeName.constData(), 0777) != 0)
        return QStringLiteral("Couldn't create %1: %2.").arg(to, errnoText());
    const Descriptor made = openFolderOn(folder, nativeName, move.device);
    if (!made.valid())
        return QStringLiteral("Couldn't create %1.").arg(to);
    const qsizetype leftBefore = move.leftAtSource();
    const QDir source(from);
    for (const QString& entry : source.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString error = moveTree(source.filePath(entry), made.get(), entry, to + QLatin1Char('/') + entry, move);
        if (!error.isEmpty())
            return error;
    }
    if (move.leftAtSource() > leftBefore)
        return {};
    if (!QDir().rmdir(from))
        return QStringLiteral("Couldn't remove %1 after moving its content.").arg(from);
    return {};
}

} // namespace

QStringList VaultMove::reservedNames()
{
    return {QString::fromLatin1(VaultWorkFolder::kName), QString::fromLatin1(kWorkFolderName),
            QString::fromLatin1(ConvertedCopyStore::kVolumeFolderName), QString::fromLatin1(ConvertedCopyStore::kOriginalsFolderName)};
}

QString VaultMove::freeName(int folder, const QString& fileName, const QStringList& reserved)
{
    const auto isFree = [folder, &reserved](const QString& name) {
        struct stat info {};
        return !reserved.contains(name) && ::fstatat(folder, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0;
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
                                  const std::stop_token& stop, const CopyPlaced& placed)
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
    const Descriptor work = openWorkFolder(root.get(), device);
    if (!work.valid())
        return {std::nullopt, QStringLiteral("Couldn't create %1.").arg(mountPath + QLatin1Char('/') + QLatin1StringView(kWorkFolderName))};
    // The program's own folders at the root (whatever holds them now) are never a moved item's.
    const QString name = freeName(root.get(), QFileInfo(source).fileName(), reservedNames());
    const QString destination = mountPath + QLatin1Char('/') + name;
    struct stat sourceInfo {};
    const bool isFolder = ::lstat(QFile::encodeName(source).constData(), &sourceInfo) == 0 && S_ISDIR(sourceInfo.st_mode);
    MoveState move{work.get(), device, stop, placed, {}, {}, {}};
    const QString error = moveTree(source, root.get(), name, destination, move);
    if (!error.isEmpty())
        return {std::nullopt, cutShortText(error, source, isFolder, destination, move)};
    const QString left = leftAtSourceText(move);
    if (!left.isEmpty())
        return {std::nullopt, left};
    return {destination, {}};
}

void VaultMove::removeCutShortCopies(const QString& mountPath, dev_t device, const std::stop_token& stop)
{
    const Descriptor root = openFolderOn(AT_FDCWD, QFile::encodeName(mountPath), device);
    const Descriptor work = root.valid() ? openFolderOn(root.get(), QByteArray(kWorkFolderName), device) : Descriptor();
    if (!work.valid())
        return;
    // Only moves write in the work folder: whatever it holds is a copy one of them left.
    walk(work.get(), stop, [](int folder, const char* name, unsigned char) { ::unlinkat(folder, name, 0); });
}

void VaultMove::removeSessionCopies(const QString& mountPath, dev_t device)
{
    const Descriptor root = openFolderOn(AT_FDCWD, QFile::encodeName(mountPath), device);
    if (!root.valid())
        return;
    const QByteArray name(VaultWorkFolder::kName);
    const Descriptor work = openFolderOn(root.get(), name, device);
    if (!work.valid())
        return;
    removeBelow(work.get(), device);
    ::unlinkat(root.get(), name.constData(), AT_REMOVEDIR);
}

} // namespace varnel
