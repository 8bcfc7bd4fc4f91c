#pragma once

namespace varnel {

class WorkspacePages;

// Registers the Now Playing page ("now-playing.main") and the Effects page ("effects.main")
// over the shared models. The video layout reads the video session's stand-in and the queue
// save is not offered until the video session and the playlists model are part of the build.
void registerNowPlayingPages(WorkspacePages& pages);

} // namespace varnel
