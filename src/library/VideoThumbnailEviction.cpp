/*
 * Keeps a folder within a file count and a byte total by deleting its oldest entries. prune()
 * reads the folder into Entry values and removes the names plan() picks from them.
 */
#include "library/VideoThumbnailEviction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace varnel::thumbnail_eviction {

QStringList plan(QList<Entry> entries, qsizetype fileLimit, qint64 byteLimit)
{
    QStringList doomed;
    if (entries.isEmpty())
        return doomed;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
    qint64 total = 0;
    for (const Entry& entry : entries)
        total += entry.size;
    qsizetype count = entries.size();
    // Both limits must hold before the loop stops. With sizes 50, 30 and 40 from oldest to newest
    // and limits of 3 files and 80 bytes, dropping the first takes 120 to 70 and ends it.
    for (const Entry& entry : entries) {
        if (count <= fileLimit && total <= byteLimit)
            break;
        doomed.append(entry.name);
        total -= entry.size;
        --count;
    }
    return doomed;
}

void prune(const QString& folder, qsizetype fileLimit, qint64 byteLimit)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    QList<Entry> entries;
    const QFileInfoList infos = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo& info : infos) {
        const QDateTime modified = info.lastModified().toUTC();
        // An entry without a valid date sorts as the oldest, so it goes first.
        entries.append({info.fileName(), info.size(),
                         modified.isValid() ? modified : QDateTime::fromMSecsSinceEpoch(LLONG_MIN / 2, Qt::UTC)});
    }
    for (const QString& name : plan(entries, fileLimit, byteLimit))
        QFile::remove(dir.filePath(name));
}

} // namespace varnel::thumbnail_eviction
