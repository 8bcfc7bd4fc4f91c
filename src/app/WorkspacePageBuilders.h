#pragma once

namespace varnel {

class WorkspacePages;

// Registers the builders of the pages folders' pages (so far "now-playing.history") over the
// shell's context: the pages sit below the shell and get what they use of it from here.
void registerWorkspacePageBuilders(WorkspacePages& pages);

} // namespace varnel
