#pragma once

#include "app/LibraryPages.h"

namespace varnel {

class WorkspacePages;

// Registers the playlists and radio pages' builders: the Playlists workspace
// ("playlists.main") over the shared playlists model, library and player, with videos opening
// through `openVideos` (the first track, the list as its queue); and the Radio segment of Now
// Playing ("now-playing.radio") over the shared radio, which must be built (AppRadio) before
// the shell builds its first page.
void registerCollectionsPages(WorkspacePages& pages, VideoOpener openVideos);

} // namespace varnel
