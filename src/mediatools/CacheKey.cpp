/*
 * Builds a short, repeatable name for a file from its path text and modification time.
 */
#include "mediatools/CacheKey.h"

#include "platform/Crypto.h"
#include "platform/NumberText.h"

#include <QFile>

#include <sys/stat.h>

namespace varnel::CacheKey {

QString modificationSecondsText(const QString& path)
{
    struct stat info {};
    double seconds = 0.0;
    // When stat fails the time stays 0, so the key still exists but depends on the path alone.
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        seconds = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    QString text = machineNumber(seconds);
    // Whole seconds gain ".0", so 12 reads "12.0".
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString forPath(const QString& path)
{
    const QString text = path + QLatin1Char('|') + modificationSecondsText(path);
    return crypto::sha256Hex(text.toUtf8()).left(24);
}

} // namespace varnel::CacheKey
