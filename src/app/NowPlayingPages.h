#pragma once

namespace varnel {

class NowPlayingVideoSource;
class WorkspacePages;

// Registers the Now Playing page ("now-playing.main") and the Effects page ("effects.main")
// over the shared models; the video layout shows `video`, which outlives the pages. The queue
// save is not offered until the playlists model is part of the build.
void registerNowPlayingPages(WorkspacePages& pages, NowPlayingVideoSource& video);

} // namespace varnel
