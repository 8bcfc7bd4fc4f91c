/*
 * Checks that the registry makes a window on its first opening and hands back that same window
 * later, even after it was closed. The fixture registers a counting factory for five window names,
 * which lets a test tell a reused window from a rebuilt one. Windows are opened by name, or by a
 * posted request once the registry follows such requests.
 */
#include "shell/AppNotifications.h"
#include "shell/WindowRegistry.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace varnel {
namespace {

class WindowRegistryTest : public ::testing::Test {
protected:
    WindowRegistryTest()
    {
        for (const char* id : {WindowRegistry::kAbout, WindowRegistry::kHelp, WindowRegistry::kLegal,
                 WindowRegistry::kVideoPlayer, WindowRegistry::kDocumentViewer}) {
            const QString name = QString::fromLatin1(id);
            // Runs when a window is first needed, after this loop has ended, so the name is
            // captured by copy.
            m_registry.registerWindow(name, [this, name] {
                ++m_made[name];
                return new QLabel(name);
            });
        }
    }

    WindowRegistry m_registry;
    QHash<QString, int> m_made;
};

TEST_F(WindowRegistryTest, OpeningTwiceKeepsOneWindowAndRaisesIt)
{
    QWidget* first = m_registry.open(QStringLiteral("help"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Olvex Varnel Media Player Help"));

    QWidget* second = m_registry.open(QStringLiteral("help"));
    EXPECT_EQ(second, first);
    EXPECT_EQ(m_made.value(QStringLiteral("help")), 1);
}

TEST_F(WindowRegistryTest, ClosingHidesTheWindowAndReopeningShowsTheSameOne)
{
    QWidget* about = m_registry.open(QStringLiteral("about"));
    // Closes the widget directly, not through the registry; the registry must still report it
    // hidden and keep it.
    about->close();
    EXPECT_FALSE(m_registry.isVisible(QStringLiteral("about")));
    EXPECT_EQ(m_registry.window(QStringLiteral("about")), about);

    EXPECT_EQ(m_registry.open(QStringLiteral("about")), about);
    EXPECT_TRUE(about->isVisible());
    m_registry.close(QStringLiteral("about"));
    EXPECT_FALSE(about->isVisible());
    EXPECT_EQ(m_made.value(QStringLiteral("about")), 1);
}

TEST_F(WindowRegistryTest, AWindowDeletedElsewhereIsMadeAfresh)
{
    // After this delete the registry must return null, not a dangling pointer, and the next
    // opening runs the factory again: two builds.
    delete m_registry.open(QStringLiteral("legal"));
    EXPECT_EQ(m_registry.window(QStringLiteral("legal")), nullptr);
    EXPECT_NE(m_registry.open(QStringLiteral("legal")), nullptr);
    EXPECT_EQ(m_made.value(QStringLiteral("legal")), 2);
}

TEST_F(WindowRegistryTest, UnknownWindowsOpenNothing)
{
    EXPECT_EQ(m_registry.open(QStringLiteral("settings-of-nowhere")), nullptr);
    WindowRegistry empty;
    // A known name whose factory yields null must give null, like an unknown name.
    empty.registerWindow(QStringLiteral("about"), [] { return nullptr; });
    EXPECT_EQ(empty.open(QStringLiteral("about")), nullptr);
}

TEST_F(WindowRegistryTest, TheVideoWindowRequestOpensOneVideoWindow)
{
    // Must come before the posts, which reach only receivers already connected.
    m_registry.followVideoWindowRequests();
    AppNotifications::postOpenVideoWindow();
    AppNotifications::postOpenVideoWindow();
    EXPECT_TRUE(m_registry.isVisible(QStringLiteral("video-player")));
    EXPECT_EQ(m_made.value(QStringLiteral("video-player")), 1);
}

TEST(WindowRegistryTitlesTest, NamesEverySingleWindow)
{
    EXPECT_EQ(WindowRegistry::titleFor(QStringLiteral("about")), QStringLiteral("About Olvex Varnel Media Player"));
    EXPECT_EQ(WindowRegistry::titleFor(QStringLiteral("legal")), QStringLiteral("Olvex Varnel Media Player — Legal"));
    EXPECT_EQ(WindowRegistry::titleFor(QStringLiteral("video-player")), QStringLiteral("Olvex Varnel Media Player — Video"));
    EXPECT_EQ(WindowRegistry::titleFor(QStringLiteral("document-viewer")),
        QStringLiteral("Olvex Varnel Media Player — Documents"));
    // An unknown name has an empty title.
    EXPECT_EQ(WindowRegistry::titleFor(QStringLiteral("nothing")), QString());
}

} // namespace
} // namespace varnel
