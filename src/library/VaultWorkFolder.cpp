#include "library/VaultWorkFolder.h"

#include "library/SecureModeState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace varnel {
namespace {

bool isInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

} // namespace

namespace VaultWorkFolder {

QString pathIn(const QString& mountPath)
{
    return QDir::cleanPath(mountPath) + QLatin1Char('/') + QLatin1String(kName);
}

std::optional<QString> vaultHolding(const QString& source)
{
    const SecureModeState& secure = SecureModeState::shared();
    const std::optional<QString>& vault = secure.vaultPath();
    if (!secure.isActive() || !vault)
        return std::nullopt;
    if (isInside(QDir::cleanPath(QFileInfo(source).absoluteFilePath()), QDir::cleanPath(*vault)))
        return vault;
    // A link elsewhere that leads into the vault.
    if (isInside(QFileInfo(source).canonicalFilePath(), QFileInfo(*vault).canonicalFilePath()))
        return vault;
    return std::nullopt;
}

QString make(const QString& mountPath, const QString& relative, QString* error)
{
    const std::optional<QString>& mounted = SecureModeState::shared().vaultPath();
    if (!mounted || QDir::cleanPath(*mounted) != QDir::cleanPath(mountPath)) {
        if (error)
            *error = QStringLiteral("The Secure Vault isn't unlocked.");
        return {};
    }
    const QString work = pathIn(mountPath);
    const QByteArray native = QFile::encodeName(work);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("Couldn't create %1: %2").arg(work, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    const QString folder = relative.isEmpty() ? work : work + QLatin1Char('/') + relative;
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Couldn't create the folder “%1”.").arg(folder);
        return {};
    }
    return folder;
}

void empty(const QString& mountPath)
{
    QDir(pathIn(mountPath)).removeRecursively();
}

} // namespace VaultWorkFolder
} // namespace varnel
