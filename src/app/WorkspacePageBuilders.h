#pragma once

namespace varnel {

class NowPlayingVideoSource;
class WorkspacePages;

// Registers the builders of the pages folders' pages over the shell's context: the pages sit
// below the shell and get what they use of it from here; `video` is what the Now Playing
// page's video layout shows (it outlives the pages).
void registerWorkspacePageBuilders(WorkspacePages& pages, NowPlayingVideoSource& video);

} // namespace varnel
