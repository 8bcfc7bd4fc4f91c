/*
 * Fills the gaps in the caller's hooks with desktop defaults, then registers one factory per
 * window; no view is built here.
 */
#include "shell/ShellWindows.h"

#include "library/LibraryModel.h"
#include "platform/UserDefaults.h"
#include "shell/AboutView.h"
#include "shell/AppUpdater.h"
#include "shell/HelpView.h"
#include "shell/LegalAcceptanceModel.h"
#include "shell/LegalView.h"
#include "shell/SettingsView.h"
#include "shell/WindowRegistry.h"

namespace varnel {

void registerShellWindows(WindowRegistry& registry, ShellWindowHooks hooks)
{
    // With no parent, dialogs go over whichever window is active when the hook is called.
    const ShellWindowHooks desktop = desktopWindowHooks(nullptr);
    if (!hooks.openUrl)
        hooks.openUrl = desktop.openUrl;
    if (!hooks.chooseSavePath)
        hooks.chooseSavePath = desktop.chooseSavePath;
    if (!hooks.showError)
        hooks.showError = desktop.showError;
    if (!hooks.openWindow)
        hooks.openWindow = [&registry](const QString& id) { registry.open(id); };

    // The factories copy the hooks, so every gap must be filled before this point.
    registry.registerWindow(QString::fromLatin1(WindowRegistry::kAbout), [hooks] { return new AboutView(hooks); });
    registry.registerWindow(QString::fromLatin1(WindowRegistry::kHelp), [] { return new HelpView; });
    registry.registerWindow(QString::fromLatin1(WindowRegistry::kLegal), [hooks] { return new LegalView(hooks); });
    // The shared models are fetched when the factory runs, not at registration, and the folders
    // are read afresh on each call.
    registry.registerWindow(QString::fromLatin1(SettingsView::kWindowID), [] {
        return new SettingsView(LegalAcceptanceModel::shared(), AppUpdater::shared(),
                                [] { return LibraryModel::shared().watchedFolders(); }, UserDefaults::shared());
    });
}

} // namespace varnel
