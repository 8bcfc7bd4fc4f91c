#pragma once

namespace varnel {

class WorkspacePages;

// Registers the playlists and radio pages' builders: the Radio segment of Now Playing
// ("now-playing.radio") over the shared radio, and the Playlists workspace ("playlists.main").
// The radio must be built (AppRadio) before the shell builds its first page.
void registerCollectionsPages(WorkspacePages& pages);

} // namespace varnel
