/*
 * Looks for the first read path inside a root and works out the output path from it, without
 * creating anything.
 */
#include "convert/PathScope.h"

#include "platform/PathIdentity.h"

#include <QFileInfo>

namespace varnel::PathScope {

QString placeOutput(const QString& output, const QStringList& readPaths, const QStringList& roots,
                    const std::optional<QString>& folder)
{
    std::optional<QString> firstInside;
    for (const QString& path : readPaths) {
        if (isPathInsideAny(path, roots)) {
            firstInside = path;
            break;
        }
    }
    if (!firstInside || isPathInsideAny(output, roots))
        return output;
    const QString name = QFileInfo(output).fileName();
    // Reading /safe/a.mov for /tmp/a.mp4, with root /safe and no folder, gives /safe/a.mp4.
    const QString target = folder ? *folder : QFileInfo(*firstInside).path();
    // A target of "/" must not become "//name".
    return target.endsWith(QLatin1Char('/')) ? target + name : target + QLatin1Char('/') + name;
}

} // namespace varnel::PathScope
