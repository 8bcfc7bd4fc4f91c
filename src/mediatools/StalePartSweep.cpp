#include "mediatools/StalePartSweep.h"

#include "mediatools/ConvertedCopyStore.h"
#include "mediatools/FFmpegDecoder.h"
#include "mediatools/PartFiles.h"
#include "platform/AppPaths.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/UnjoinedPool.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace varnel {
namespace {

// The editor's frame files ("varnel-thumb-<UUID>.jpg", EditorClipThumb) that a kill left in
// the private temporary folder. A run of the editor lasts well under the stale age, so a
// younger one may be another process's frame being made.
void sweepStaleFrames(const QString& folder)
{
    static const QRegularExpression kFrameName(
        QStringLiteral("^varnel-thumb-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.jpg$"));
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-std::chrono::seconds(PartFiles::kStaleAge).count());
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (kFrameName.match(entry.fileName()).hasMatch() && entry.lastModified().toUTC() <= staleBefore)
            QFile::remove(entry.filePath());
    }
}

void sweepStale(const QStringList& videoSources, const QStringList& live)
{
    QStringList sources;
    for (const QString& source : videoSources)
        sources.append(QFileInfo(source).absoluteFilePath());
    QStringList folders{FFmpegDecoder::cacheDirectory()};
    folders += ConvertedCopyStore::candidateDirectories(sources);
    // Secure Mode's part files and the editor's frames; empty when the folder isn't the user's
    // alone.
    const QString privateFolder = AppPaths::privateTemp();
    if (!privateFolder.isEmpty())
        folders.append(privateFolder);
    PartFiles::sweepStale(folders, live);
    if (!privateFolder.isEmpty())
        sweepStaleFrames(privateFolder);
    // Secure Mode's work of runs that ended: private media in the clear, whatever their age.
    PrivateWorkFolder::removeOrphans();
}

} // namespace

void sweepStalePartFiles(const QStringList& videoSources)
{
    sweepStale(videoSources, PartFiles::livePartFiles());
}

void sweepStalePartFilesInBackground(const QStringList& videoSources)
{
    static unjoined_pool::Pool* const sweepers = unjoined_pool::make(QStringLiteral("stale-part-sweep"), 8);
    const QStringList live = PartFiles::livePartFiles();
    // This program's own folders first, then each source's converted copies on its own worker:
    // a folder on a disk that doesn't answer holds its worker alone.
    sweepers->start([live] { sweepStale({}, live); });
    for (const QString& source : videoSources) {
        sweepers->start([source, live] {
            const QStringList shared = ConvertedCopyStore::candidateDirectories({});
            QStringList own = ConvertedCopyStore::candidateDirectories({QFileInfo(source).absoluteFilePath()});
            own.removeIf([&shared](const QString& folder) { return shared.contains(folder); });
            PartFiles::sweepStale(own, live);
        });
    }
}

} // namespace varnel
