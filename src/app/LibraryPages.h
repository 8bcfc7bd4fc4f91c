#pragma once

namespace varnel {

class WorkspacePages;

// Registers the five Library pages ("library.folders", "library.songs", "library.albums",
// "library.artists", "library.genres") over the shared library, player and Secure Mode. A
// video opens through the shell's video link; the menus' playlist, preparation and tag
// entries stay out until their models are part of the build.
void registerLibraryPages(WorkspacePages& pages);

} // namespace varnel
