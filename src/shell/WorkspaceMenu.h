#pragma once

class QMenu;
class QWidget;

namespace varnel {

// The "Workspace" menu of the main window's menu bar: one item per WorkspaceMenuCommands
// target with Ctrl+1 … Ctrl+6, a separator, and "Command Palette" with Ctrl+K. The items only
// post the workspace notices, so the menu works whichever shell answers them. Main thread.
QMenu* makeWorkspaceMenu(QWidget* parent);

} // namespace varnel
