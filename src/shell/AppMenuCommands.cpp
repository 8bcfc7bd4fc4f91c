/*
 * Builds each menu's rows afresh from the given state. The number and order of rows must not
 * depend on that state, because the menu bar matches rows to its actions by position; only enabled
 * flags and one row's id and title vary.
 */
#include "shell/AppMenuCommands.h"

#include "shell/WindowRegistry.h"

namespace varnel::AppMenuCommands {
namespace {

// A default command already has the Separator id and no title or key.
AppMenuCommand separator()
{
    return {};
}

QKeySequence keys(const char* text)
{
    return QKeySequence(QString::fromLatin1(text));
}

} // namespace

QList<AppMenuCommand> applicationMenu(const AppMenuState& state)
{
    return {
        {AppMenuCommandID::About, WindowRegistry::titleFor(QString::fromLatin1(WindowRegistry::kAbout)), {}, true},
        {AppMenuCommandID::CheckForUpdates, QStringLiteral("Check for Updates…"), {}, state.canCheckForUpdates},
        separator(),
        {AppMenuCommandID::Settings, QStringLiteral("Settings…"), keys("Ctrl+,"), true},
        separator(),
        {AppMenuCommandID::Quit, QStringLiteral("Quit"), keys("Ctrl+Q"), true},
    };
}

QList<AppMenuCommand> playerMenu(const AppMenuState& state)
{
    const bool videoActive = state.activeSource == NowPlayingHubCore::Source::Video;
    // Chooses the title only, while videoActive decides whether the row is enabled: with no source
    // and an inline picture the row reads "Pop Out Video" but is disabled.
    const bool inlinePicture = state.presentation.isInline();
    return {
        {AppMenuCommandID::BookmarkThisMoment, QStringLiteral("Bookmark This Moment"), keys("Ctrl+B"), true},
        separator(),
        {AppMenuCommandID::SecureMode, QStringLiteral("Secure Mode"), keys("Ctrl+Shift+L"), true},
        separator(),
        {inlinePicture ? AppMenuCommandID::PopOutVideo : AppMenuCommandID::BringBackVideo,
         inlinePicture ? QStringLiteral("Pop Out Video") : QStringLiteral("Bring Back Video"), keys("Ctrl+Alt+P"),
         videoActive},
        {AppMenuCommandID::FullScreenVideo, QStringLiteral("Full Screen Video"), keys("F11"), videoActive},
        {AppMenuCommandID::StopVideo, QStringLiteral("Stop"), keys("Ctrl+."), videoActive},
    };
}

QList<AppMenuCommand> helpMenu()
{
    return {
        {AppMenuCommandID::Help, WindowRegistry::titleFor(QString::fromLatin1(WindowRegistry::kHelp)), keys("Ctrl+?"), true},
    };
}

} // namespace varnel::AppMenuCommands
