#include "ShellTestSupport.h"
#include "playback/NowPlayingHub.h"
#include "secure/SecureMode.h"
#include "shell/AppMenuBar.h"
#include "shell/ShellLinks.h"
#include "shell/ShellWindows.h"
#include "shell/WindowRegistry.h"

#include <QAction>
#include <QMainWindow>

#include <gtest/gtest.h>

namespace varnel {
namespace {

using ID = AppMenuCommandID;

// The menus as the application installs them, over the process's shared models.
TEST(AppMenuInstall, TheSharedModelsDriveTheMenus)
{
    test::composeSharedServices();
    QMainWindow window;
    WindowRegistry registry;
    registerShellWindows(registry);
    int settingsOpened = 0;
    std::vector<std::string> video;
    VideoMenuCommands commands;
    commands.stop = [&video] { video.push_back("stop"); };
    AppMenuBar* menus = AppMenuBar::install(window, registry, [&settingsOpened] { ++settingsOpened; }, commands);

    menus->action(ID::Help)->trigger();
    EXPECT_TRUE(registry.isVisible(QStringLiteral("help")));
    menus->action(ID::Settings)->trigger();
    EXPECT_EQ(settingsOpened, 1);
    // The updater has not been started (no documents accepted in this process).
    EXPECT_FALSE(menus->action(ID::CheckForUpdates)->isEnabled());

    // Secure Mode: asks to enter while off (the stand-in cannot authenticate), leaves while on.
    SecureModeLink* secure = ShellLinks::shared().secure;
    menus->action(ID::SecureMode)->trigger();
    EXPECT_TRUE(secure->lastError().has_value());
    SecureMode::shared().setActive(true);
    menus->action(ID::SecureMode)->trigger();
    EXPECT_FALSE(SecureMode::shared().isActive());

    // The video items follow the hub's claims.
    EXPECT_FALSE(menus->action(ID::StopVideo)->isEnabled());
    NowPlayingHub::shared().claim(NowPlayingHubCore::Source::Video);
    EXPECT_TRUE(menus->action(ID::StopVideo)->isEnabled());
    menus->action(ID::StopVideo)->trigger();
    NowPlayingHub::shared().claim(NowPlayingHubCore::Source::Radio);
    EXPECT_FALSE(menus->action(ID::StopVideo)->isEnabled());
    menus->action(ID::StopVideo)->trigger();
    EXPECT_EQ(video, std::vector<std::string>{"stop"});
}

} // namespace
} // namespace varnel
