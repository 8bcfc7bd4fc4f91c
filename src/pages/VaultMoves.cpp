/*
 * Sorts paths on a worker, then moves the accepted ones one by one. The start function reads the
 * mount and bundle paths before the worker begins and passes copies, and its continuation returns
 * to the application's thread before it touches the services again. From there moveNext and the
 * service callbacks call each other until the index reaches the end of the list.
 */
#include "pages/VaultMoves.h"

#include "platform/PathIdentity.h"
#include "platform/UnjoinedPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace varnel {
namespace vault_moves {
Verdict canMoveIntoVault(const QString& path, const QString& mountPath, const std::optional<QString>& bundlePath)
{
    // QFileInfo::exists follows links, so a link whose target is gone needs the second test to be
    // movable as an item itself.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return Verdict::Refused;
    // The mount itself is ruled out first, so the later tests deal only with paths strictly inside
    // or around it.
    if (resolvedPath(path) == resolvedPath(mountPath))
        return Verdict::Refused;
    if (isPathInside(path, mountPath))
        return Verdict::AlreadyInVault;
    if (isPathInside(mountPath, path))
        return Verdict::Refused;
    if (bundlePath && (isPathInside(path, *bundlePath) || isPathInside(*bundlePath, path)))
        return Verdict::Refused;
    return Verdict::Move;
}

bool spelledInsideVault(const QString& path, const QString& mountPath)
{
    return QDir::cleanPath(path) != QDir::cleanPath(mountPath) && isResolvedPathInside(path, mountPath);
}

Sorted sort(const QStringList& paths, const QString& mountPath, const std::optional<QString>& bundlePath)
{
    Sorted sorted;
    for (const QString& path : paths) {
        switch (canMoveIntoVault(path, mountPath, bundlePath)) {
        case Verdict::Move:
            sorted.toMove << path;
            break;
        case Verdict::Refused:
            // Cleaning drops a trailing slash: "/a/b/" would otherwise give an empty name instead
            // of "b".
            sorted.refused << QFileInfo(QDir::cleanPath(path)).fileName();
            break;
        case Verdict::AlreadyInVault:
            break;
        }
    }
    return sorted;
}

QString refusedMessage(const QStringList& names)
{
    return QStringLiteral("Not moved into the vault: ") + names.join(QStringLiteral(", "));
}

} // namespace vault_moves

void VaultMoveRun::start(const QStringList& paths, VaultServices services)
{
    const std::optional<QString> mount = services.mountPath();
    if (!mount) {
        services.setLastError(QStringLiteral("The Secure Vault isn't unlocked."));
        return;
    }
    // A pool nobody waits for: a check held by a disk that stopped answering never holds quit.
    static unjoined_pool::Pool* const checks = unjoined_pool::make(QStringLiteral("vault-move-check"), 2);
    checks->run([paths, mount = *mount, bundle = services.bundlePath()] {
        return vault_moves::sort(paths, mount, bundle);
    }).then(QCoreApplication::instance(), [services = std::move(services), mount = *mount](const vault_moves::Sorted& sorted) mutable {
        if (services.mountPath() != mount) {
            // Locked, or another vault mounted, while the items were checked.
            services.setLastError(QStringLiteral("The Secure Vault isn't unlocked."));
            return;
        }
        if (!sorted.refused.isEmpty())
            services.setLastError(vault_moves::refusedMessage(sorted.refused));
        if (sorted.toMove.isEmpty())
            return;
        auto* run = new VaultMoveRun(sorted.toMove, std::move(services));
        run->moveNext();
    });
}

VaultMoveRun::VaultMoveRun(QStringList paths, VaultServices services)
    : QObject(QCoreApplication::instance())
    , m_paths(std::move(paths))
    , m_services(std::move(services))
{
}

void VaultMoveRun::moveNext()
{
    // Items whose turn comes after Secure Mode closed stay where they are.
    while (m_next < m_paths.size() && !m_services.isActive())
        ++m_next;
    if (m_next >= m_paths.size()) {
        emit finished();
        deleteLater();
        return;
    }
    // The index moves on before the call, so whichever callback returns to moveNext finds the next
    // item.
    const QString path = m_paths[m_next++];
    m_services.moveIn(path, [this](const std::optional<QString>& error) {
        if (error) {
            m_services.setLastError(*error);
            moveNext();
            return;
        }
        // Nested so that the next move waits for both rescans, the library's first. A failed move
        // skips both and goes straight on.
        m_services.rescanLibrary([this] { m_services.rescanSecure([this] { moveNext(); }); });
    });
}

} // namespace varnel
