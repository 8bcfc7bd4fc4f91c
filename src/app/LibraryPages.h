#pragma once

namespace varnel {

class LibraryModel;
class WorkspacePages;

// Registers the five Library pages ("library.folders", "library.songs", "library.albums",
// "library.artists", "library.genres") over the shared library, player and Secure Mode. A
// video opens through the shell's video link; the menus' playlist, preparation and tag
// entries stay out until their models are part of the build.
void registerLibraryPages(WorkspacePages& pages);

// Empties the library filter when Secure Mode closes, so no private name stays in the normal
// pages' filter.
void clearFilterWhenSecureModeCloses(LibraryModel& library);

} // namespace varnel
