#pragma once

#include <QString>

#include <functional>

namespace varnel {

// Shows a file to the user in the desktop's file manager: selected in its folder through
// org.freedesktop.FileManager1.ShowItems on the session bus, or, without such a service, its
// folder opened with xdg-open. Main thread; never waits for the file manager.
namespace FileReveal {

void reveal(const QString& path);
// Tests see the path instead of a file manager opening; an empty hook restores the desktop.
void setHookForTesting(std::function<void(const QString& path)> hook);

} // namespace FileReveal
} // namespace varnel
