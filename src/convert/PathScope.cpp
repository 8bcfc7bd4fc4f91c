#include "convert/PathScope.h"

#include <QFileInfo>

namespace varnel::PathScope {

bool isInside(const QString& path, const QStringList& roots)
{
    for (const QString& root : roots) {
        if (root.isEmpty())
            continue;
        if (path == root)
            return true;
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if (path.startsWith(prefix))
            return true;
    }
    return false;
}

QString placeOutput(const QString& output, const QStringList& readPaths, const QStringList& roots,
                    const std::optional<QString>& folder)
{
    std::optional<QString> firstInside;
    for (const QString& path : readPaths) {
        if (isInside(path, roots)) {
            firstInside = path;
            break;
        }
    }
    if (!firstInside || isInside(output, roots))
        return output;
    const QString name = QFileInfo(output).fileName();
    const QString target = folder ? *folder : QFileInfo(*firstInside).path();
    return target.endsWith(QLatin1Char('/')) ? target + name : target + QLatin1Char('/') + name;
}

} // namespace varnel::PathScope
