#pragma once

#include "shell/ShellWindowHooks.h"

namespace varnel {

class WindowRegistry;

// Declares the About, Help and Legal windows and the settings window ("settings", see
// SettingsView) on `registry`, over the shared legal-acceptance model, updater and library.
// The windows' links open through `hooks` (the desktop's when left empty) and their window
// links through `registry`. Main thread; `registry` must outlive the windows it makes.
void registerShellWindows(WindowRegistry& registry, ShellWindowHooks hooks = {});

} // namespace varnel
