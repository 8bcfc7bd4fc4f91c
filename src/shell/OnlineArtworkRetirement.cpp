#include "shell/OnlineArtworkRetirement.h"

#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "shell/ShellDefaultsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace varnel {

void retireOnlineArtworkCache(UserDefaults& defaults, const std::optional<QString>& baseDirectory)
{
    const QString retiredKey = QString::fromLatin1(defaults_keys::kOnlineArtworkRetired);
    if (defaults.boolValue(retiredKey))
        return;

    defaults.remove(QString::fromLatin1(defaults_keys::kArtworkMode));

    const QString base = baseDirectory ? *baseDirectory : QFileInfo(AppPaths::appSupport()).path();
    if (!base.isEmpty()) {
        const QString folder = QDir(base).filePath(QString::fromLatin1(AppPaths::kFolderName) + QStringLiteral("/artwork"));
        const QFileInfo info(folder);
        // A link is removed as a link: what it points to was never the cache's to delete.
        if (info.isSymLink())
            QFile::remove(folder);
        else if (info.isDir())
            QDir(folder).removeRecursively(); // Failures are ignored: the flag is set regardless.
    }

    defaults.setBool(retiredKey, true);
}

} // namespace varnel
