/*
 * Places, creates and clears the folder inside the mounted vault that holds copies made from vault
 * files. SecurePlaces::now() snapshots the Secure Mode state, and vaultHolding() and make() work
 * from that snapshot instead of reading the shared state again. make() and empty() both take the
 * location from pathIn(), so what one creates the other removes.
 */
#include "library/VaultWorkFolder.h"

#include "library/SecureModeState.h"
#include "platform/PathIdentity.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace varnel {

namespace VaultWorkFolder {

QString pathIn(const QString& mountPath)
{
    return QDir::cleanPath(mountPath) + QLatin1Char('/') + QLatin1String(kName);
}

QStringList SecurePlaces::roots() const
{
    if (!active)
        return {};
    QStringList roots = privateFolders;
    if (vault)
        roots.append(*vault);
    return roots;
}

SecurePlaces SecurePlaces::now()
{
    const SecureModeState& secure = SecureModeState::shared();
    return {secure.isActive(), secure.privateFolders(), secure.vaultPath()};
}

std::optional<QString> vaultHolding(const SecurePlaces& places, const QString& source)
{
    if (!places.active || !places.vault)
        return std::nullopt;
    // However it is spelled, and through a link elsewhere that leads into the vault.
    if (isPathInside(source, *places.vault))
        return places.vault;
    return std::nullopt;
}

QString make(const SecurePlaces& places, const QString& mountPath, const QString& relative, QString* error)
{
    const std::optional<QString>& mounted = places.vault;
    // The resolved paths are compared only when the spellings differ, so a mount point reached
    // through a link still matches.
    const bool sameSpelling = mounted && cleanAbsolutePath(*mounted) == cleanAbsolutePath(mountPath);
    if (!mounted || (!sameSpelling && resolvedPath(*mounted) != resolvedPath(mountPath))) {
        if (error)
            *error = QStringLiteral("The Secure Vault isn't unlocked.");
        return {};
    }
    const QString work = pathIn(mountPath);
    const QByteArray native = QFile::encodeName(work);
    // mkdir creates a single level, so a missing mount point fails here, whereas mkpath below
    // would create it. Making this folder first also gives it mode 0700. EEXIST counts as success,
    // which lets later calls reuse the folder.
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
