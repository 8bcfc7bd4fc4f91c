#pragma once

#include <QStringList>

namespace varnel {

// Deletes the part files that earlier runs left behind (killed or crashed while ffmpeg wrote):
// in the decode cache, in the converted-copy folders of `videoSources` (the watched folders,
// or the folder a "-prepare" run works on) and in the private temporary folder. Only stale
// part files go (PartFiles::sweepStale), and in the private temporary folder the editor's stale
// frame files. The private work folders of runs that ended go whole
// (PrivateWorkFolder::removeOrphans). Blocks while a folder's disk doesn't answer: the
// program calls sweepStalePartFilesInBackground.
void sweepStalePartFiles(const QStringList& videoSources);

// sweepStalePartFiles on a worker nobody waits for, started from the main thread (which lists
// this process's live part files, so none is taken): returns at once, and a watched folder on a
// disk that stopped answering holds only that worker. The folder of the run's own "-prepare"
// work may be among them: a part file it makes meanwhile is young and is never taken.
void sweepStalePartFilesInBackground(const QStringList& videoSources);

} // namespace varnel
