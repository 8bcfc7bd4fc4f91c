/*
 * Builds the player's folder paths from the environment and the system's temporary path. The data
 * and config paths are only put together as text, while privateTemp also creates its folder and
 * checks it before handing out the path.
 */
#include "platform/AppPaths.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {
namespace {

QString homeFolder()
{
    const QByteArray home = qgetenv("HOME");
    // An unset and an empty HOME are treated alike.
    return home.isEmpty() ? QDir::homePath() : QString::fromLocal8Bit(home);
}

QString xdgFolder(const char* variable, const char* fallbackUnderHome)
{
    const QByteArray value = qgetenv(variable);
    // The XDG rules ignore relative paths.
    if (!value.isEmpty() && value.startsWith('/'))
        return QString::fromLocal8Bit(value);
    return homeFolder() + QLatin1Char('/') + QLatin1String(fallbackUnderHome);
}

} // namespace

QString AppPaths::appSupport()
{
    return xdgFolder("XDG_DATA_HOME", ".local/share") + QLatin1Char('/') + QLatin1String(kFolderName);
}

QString AppPaths::appSupportFile(const QString& relative)
{
    return appSupport() + QLatin1Char('/') + relative;
}

QString AppPaths::config()
{
    return xdgFolder("XDG_CONFIG_HOME", ".config") + QLatin1Char('/') + QLatin1String(kFolderName);
}

QString AppPaths::privateTemp(QString* error)
{
    const QString path = QDir::tempPath() + QStringLiteral("/olvex-varnel-") + QString::number(::getuid());
    const QByteArray native = QFile::encodeName(path);
    // Creating first and accepting EEXIST covers first use and later calls alike; whatever already
    // has the name is checked below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("Couldn't create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    struct stat info {};
    // lstat: a symbolic link planted at this name by someone else must not be followed.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        if (error)
            *error = QStringLiteral("%1 is not a folder owned by this user.").arg(path);
        return {};
    }
    // A folder of this user with mode 0755 has 055 left after the mask, so it is narrowed to 0700;
    // only a failed chmod makes the call fail.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        if (error)
            *error = QStringLiteral("%1 is open to other users.").arg(path);
        return {};
    }
    return path;
}

bool AppPaths::ensureFolder(const QString& path)
{
    return QDir().mkpath(path);
}

} // namespace varnel
