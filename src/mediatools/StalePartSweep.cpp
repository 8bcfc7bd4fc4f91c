#include "mediatools/StalePartSweep.h"

#include "mediatools/ConvertedCopyStore.h"
#include "mediatools/FFmpegDecoder.h"
#include "mediatools/PartFiles.h"
#include "platform/AppPaths.h"
#include "platform/PrivateWorkFolder.h"

#include <QFileInfo>

namespace varnel {

void sweepStalePartFiles(const QStringList& videoSources)
{
    QStringList sources;
    for (const QString& source : videoSources)
        sources.append(QFileInfo(source).absoluteFilePath());
    QStringList folders{FFmpegDecoder::cacheDirectory()};
    folders += ConvertedCopyStore::candidateDirectories(sources);
    // Secure Mode's part files; empty when the folder isn't the user's alone.
    if (const QString privateFolder = AppPaths::privateTemp(); !privateFolder.isEmpty())
        folders.append(privateFolder);
    PartFiles::sweepStale(folders);
    // Secure Mode's work of runs that ended: private media in the clear, whatever their age.
    PrivateWorkFolder::removeOrphans();
}

} // namespace varnel
