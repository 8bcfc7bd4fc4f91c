#include "platform/UserDefaults.h"
#include "shell/AboutView.h"
#include "shell/AppMenuBar.h"
#include "shell/AppUpdater.h"
#include "shell/HelpView.h"
#include "shell/LegalAcceptanceModel.h"
#include "shell/LegalView.h"
#include "shell/SettingsView.h"
#include "sharedui/OlvexTheme.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// Renders each of the shell's windows once, in the application's dark look, into
// <build>/tests/shell/screens/<name>.png for review. The checks only catch an empty render.
class ShellWindowScreens : public ::testing::Test {
protected:
    ShellWindowScreens()
    {
        olvex::OlvexAppearance::setPolicy(olvex::OlvexAppearancePolicy::darkOnly);
        olvex::OlvexTheme::setSignature(olvex::OlvexSignature::gold);
        olvex::OlvexTheme::apply(*qApp);
    }

    static void render(QWidget& window, const QString& name)
    {
        window.show();
        QCoreApplication::processEvents();
        const QPixmap shot = window.grab();
        ASSERT_FALSE(shot.isNull());
        const QImage image = shot.toImage();
        // Not a single flat colour: something was drawn over the backdrop.
        int differing = 0;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                differing += image.pixel(x, y) != image.pixel(1, 1) ? 1 : 0;
        EXPECT_GT(differing, 100) << name.toStdString();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
        QDir().mkpath(folder);
        EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    test::TempDir m_dir;
    UserDefaults m_defaults{m_dir.file(QStringLiteral("defaults.json"))};
};

TEST_F(ShellWindowScreens, About)
{
    AboutView view{ShellWindowHooks{}};
    render(view, QStringLiteral("shell-about"));
}

TEST_F(ShellWindowScreens, Help)
{
    HelpView view;
    render(view, QStringLiteral("shell-help"));
}

TEST_F(ShellWindowScreens, Legal)
{
    LegalView view{ShellWindowHooks{}};
    render(view, QStringLiteral("shell-legal"));
}

TEST_F(ShellWindowScreens, SettingsBeforeAcceptance)
{
    LegalAcceptanceModel legal(m_defaults);
    AppUpdater::Config config;
    config.feedUrl = QUrl(QStringLiteral("https://updates.example.invalid/appcast.xml"));
    AppUpdater updater(config, m_defaults);
    SettingsView view(legal, updater, [] { return QStringList(); });
    render(view, QStringLiteral("shell-settings"));
}

TEST_F(ShellWindowScreens, Menus)
{
    QMenuBar bar;
    AppMenuState state;
    state.activeSource = NowPlayingHubCore::Source::Video;
    auto* menus = new AppMenuBar(&bar, AppMenuActions{}, [state] { return state; });
    for (QMenu* menu : menus->menus()) {
        menu->adjustSize();
        render(*menu, QStringLiteral("shell-menu-") + menu->title().toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
        menu->hide();
    }
}

} // namespace
} // namespace varnel
