/*
 * Composes a sibling path from the source's text alone, without checking the disk, so the name may
 * be taken.
 */
#include "convert/BesideSource.h"

#include <QFileInfo>

namespace varnel {

QString besideSource(const QString& source, const QString& word, const QString& extension)
{
    const QFileInfo info(source);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(" (") + word +
           QStringLiteral(").") + extension;
}

} // namespace varnel
