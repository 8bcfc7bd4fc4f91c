#pragma once

#include "pages/RecentlyPlayedList.h"

namespace varnel {

class VideoSessionLink;

class NowPlayingVideoSource;
class WorkspacePages;

// Registers the builders of the pages folders' pages over the shell's context: the pages sit
// below the shell and get what they use of it from here; `video` is what the Now Playing
// page's video layout shows (it outlives the pages).
void registerWorkspacePageBuilders(WorkspacePages& pages, NowPlayingVideoSource& video);

// What every recently-played list's rows do: music plays on the shared player, a video opens
// through `video` (the shell's link to the video session).
RecentlyPlayedList::Actions recentlyPlayedActions(VideoSessionLink* video);

} // namespace varnel
