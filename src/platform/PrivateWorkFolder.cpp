#include "platform/PrivateWorkFolder.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {
namespace {

constexpr const char* kNamePrefix = "private-work-";

// The folder this process made and the descriptor that holds its lock (never closed while the
// folder is in use: the lock must last as long as the process).
struct HeldFolder {
    QString parent;
    QString path;
    int descriptor = -1;
};

std::mutex& heldMutex()
{
    static std::mutex mutex;
    return mutex;
}

HeldFolder& held()
{
    static HeldFolder folder;
    return folder;
}

// Whether the open folder still lies at `path` (not removed, not replaced).
bool stillAt(int descriptor, const QByteArray& path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(descriptor, &opened) == 0 && opened.st_nlink > 0 && ::lstat(path.constData(), &named) == 0
        && S_ISDIR(named.st_mode) && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Opens a folder without following a link, locked for this process; -1 when it is locked
// already (its process lives) or can't be opened.
int openLocked(const QByteArray& path)
{
    const int descriptor = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

namespace PrivateWorkFolder {

QString path(QString* error)
{
    const std::lock_guard lock(heldMutex());
    const QString parent = AppPaths::privateTemp(error);
    if (parent.isEmpty())
        return {};
    HeldFolder& folder = held();
    if (folder.descriptor >= 0) {
        if (folder.parent == parent && stillAt(folder.descriptor, QFile::encodeName(folder.path)))
            return folder.path;
        ::close(folder.descriptor);
        folder = {};
    }
    // A start sweeping orphans may take a folder between its making and its locking; then
    // another one is made.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QByteArray name = QFile::encodeName(parent + QLatin1Char('/') + QLatin1String(kNamePrefix) + QStringLiteral("XXXXXX"));
        if (!::mkdtemp(name.data())) // 0700
            break;
        const int descriptor = openLocked(name);
        if (descriptor < 0)
            continue;
        if (!stillAt(descriptor, name)) {
            ::close(descriptor);
            continue;
        }
        folder = {parent, QFile::decodeName(name), descriptor};
        return folder.path;
    }
    if (error)
        *error = QStringLiteral("Couldn't make a private work folder in %1: %2").arg(parent, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

void removeOrphans()
{
    const QString parent = AppPaths::privateTemp();
    if (parent.isEmpty())
        return;
    const QDir folder(parent);
    const QStringList names = folder.entryList({QLatin1String(kNamePrefix) + QLatin1Char('*')},
                                               QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        // Only a folder whose process ended gives its lock.
        const int descriptor = openLocked(QFile::encodeName(path));
        if (descriptor < 0)
            continue;
        QDir(path).removeRecursively();
        ::close(descriptor);
    }
}

} // namespace PrivateWorkFolder
} // namespace varnel
