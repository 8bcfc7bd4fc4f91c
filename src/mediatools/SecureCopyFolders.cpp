/*
 * Copies Secure Mode's state once into a plain value holding both folders; folderFor then chooses
 * by whether the track's path is inside the vault, without going back to the shared state.
 */
#include "mediatools/SecureCopyFolders.h"

#include "library/SecureModeState.h"
#include "library/VaultWorkFolder.h"
#include "platform/PathIdentity.h"
#include "platform/PrivateWorkFolder.h"

namespace varnel {

QString SecureCopyFolders::folderFor(const QString& trackPath) const
{
    if (!active)
        return {};
    const bool inVault = vault && isPathInside(trackPath, *vault);
    return inVault ? vaultFolder : privateFolder;
}

SecureCopyFolders SecureCopyFolders::current(const QString& folderName)
{
    SecureCopyFolders folders;
    const SecureModeState& secure = SecureModeState::shared();
    folders.active = secure.isActive();
    if (!folders.active)
        return folders;
    folders.vault = secure.vaultPath();
    if (folders.vault)
        folders.vaultFolder = VaultWorkFolder::pathIn(*folders.vault) + QLatin1Char('/') + folderName;
    // Without a private work folder the member stays empty: joined anyway, it would name a folder
    // at the root of the disk.
    if (const QString work = PrivateWorkFolder::path(nullptr); !work.isEmpty())
        folders.privateFolder = work + QLatin1Char('/') + folderName;
    return folders;
}

} // namespace varnel
