/*
 * Runs the one-time removal of the old online artwork cache against temporary folders and checks
 * what goes, what stays and when nothing may happen. A flag in the defaults records that the
 * removal is done, and a set flag turns later calls into no-ops. The base folder is passed in by
 * the tests, except in one case that lets the function find the user data folder itself.
 */
#include "shell/OnlineArtworkRetirement.h"

#include "platform/UserDefaults.h"
#include "shell/ShellDefaultsKeys.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace varnel {
namespace {

class OnlineArtworkRetirementTest : public ::testing::Test {
protected:
    test::TempDir m_dir;
    // The defaults file lives in m_dir, apart from the base folder, so the base starts out empty
    // and a fresh install can be told from a used one.
    test::TempDir m_base;
    UserDefaults m_defaults{m_dir.file(QStringLiteral("defaults.json"))};

    bool retired() const { return m_defaults.boolValue(QString::fromLatin1(defaults_keys::kOnlineArtworkRetired)); }
    QString artworkFolder() const { return m_base.file(QStringLiteral("Olvex Varnel/artwork")); }
};

TEST_F(OnlineArtworkRetirementTest, DeletesTheOldFolderAndSettingThenSetsTheFlag)
{
    m_base.write(QStringLiteral("Olvex Varnel/artwork/ab/cover.jpg"), "jpeg");
    // A sibling of the artwork folder, there to prove that the deletion stops at that folder and
    // spares the rest of the application's data.
    m_base.write(QStringLiteral("Olvex Varnel/library.sqlite"), "db");
    m_defaults.setString(QString::fromLatin1(defaults_keys::kArtworkMode), QStringLiteral("online"));

    retireOnlineArtworkCache(m_defaults, m_base.path());

    EXPECT_FALSE(QFileInfo::exists(artworkFolder()));
    EXPECT_TRUE(QFileInfo::exists(m_base.file(QStringLiteral("Olvex Varnel/library.sqlite"))));
    EXPECT_FALSE(m_defaults.contains(QString::fromLatin1(defaults_keys::kArtworkMode)));
    EXPECT_TRUE(retired());
}

TEST_F(OnlineArtworkRetirementTest, AFreshInstallOnlySetsTheFlag)
{
    retireOnlineArtworkCache(m_defaults, m_base.path());
    EXPECT_TRUE(retired());
    // The call must not create the application folder just to find nothing in it.
    EXPECT_FALSE(QFileInfo::exists(m_base.file(QStringLiteral("Olvex Varnel"))));
}

TEST_F(OnlineArtworkRetirementTest, RunsOnlyOnceEvenWhenAnArtworkFolderAppearsLater)
{
    retireOnlineArtworkCache(m_defaults, m_base.path());
    m_base.write(QStringLiteral("Olvex Varnel/artwork/cover.jpg"), "jpeg");
    m_defaults.setString(QString::fromLatin1(defaults_keys::kArtworkMode), QStringLiteral("online"));

    retireOnlineArtworkCache(m_defaults, m_base.path());

    EXPECT_TRUE(QFileInfo::exists(artworkFolder()));
    EXPECT_TRUE(m_defaults.contains(QString::fromLatin1(defaults_keys::kArtworkMode)));
}

TEST_F(OnlineArtworkRetirementTest, WithoutABaseItUsesTheUserDataFolderAndWithOneNeverLooksThere)
{
    test::TempDir dataHome;
    // On Linux Qt derives the user data folder from XDG_DATA_HOME, so the call without a base
    // works inside a temporary folder and not on real user data.
    test::ScopedEnv env("XDG_DATA_HOME", dataHome.path());
    const QString real = dataHome.write(QStringLiteral("Olvex Varnel/artwork/cover.jpg"), "jpeg");

    retireOnlineArtworkCache(m_defaults, m_base.path());
    EXPECT_TRUE(QFileInfo::exists(real));

    // m_defaults already carries the flag from the call above and would make this one do nothing,
    // so it needs defaults of its own.
    UserDefaults fresh(m_dir.file(QStringLiteral("other.json")));
    retireOnlineArtworkCache(fresh);
    EXPECT_FALSE(QFileInfo::exists(real));
}

TEST_F(OnlineArtworkRetirementTest, AnArtworkLinkIsRemovedWithoutTouchingWhatItPointsTo)
{
    test::TempDir elsewhere;
    const QString keep = elsewhere.write(QStringLiteral("photo.jpg"), "mine");
    // QFile::link creates no parent folders, so the link's folder has to exist first.
    QDir().mkpath(m_base.file(QStringLiteral("Olvex Varnel")));
    ASSERT_TRUE(QFile::link(elsewhere.path(), artworkFolder()));

    retireOnlineArtworkCache(m_defaults, m_base.path());

    // isSymLink looks at the link itself, while exists would follow it to its target.
    EXPECT_FALSE(QFileInfo(artworkFolder()).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(keep));
    EXPECT_TRUE(retired());
}

} // namespace
} // namespace varnel
