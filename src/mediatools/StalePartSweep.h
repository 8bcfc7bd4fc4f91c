#pragma once

#include <QStringList>

namespace varnel {

// Deletes the part files that earlier runs left behind (killed or crashed while ffmpeg wrote):
// in the decode cache, in the converted-copy folders of `videoSources` (the watched folders,
// or the folder a "-prepare" run works on) and in the private temporary folder. Only stale
// part files go (PartFiles::sweepStale), and in the private temporary folder the editor's stale
// frame files. The private work folders of runs that ended go whole
// (PrivateWorkFolder::removeOrphans). Main thread; called at start.
void sweepStalePartFiles(const QStringList& videoSources);

} // namespace varnel
