/*
 * Checks where the application's data, configuration and private temporary folders land, by
 * pointing environment variables into a throwaway folder and reading the paths back. Each test
 * sets its variables before asking for a path, since the answers follow them. The private folder
 * is judged by what is really on disk, its mode and owner included, and a refusal shows as an
 * empty path with an error text.
 */
#include "platform/AppPaths.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace varnel;

TEST(AppPathsTest, FollowsXdgFoldersWithHomeFallback)
{
    test::TempDir dir;
    test::ScopedEnv env;
    env.set("HOME", dir.file("home"));
    env.set("XDG_DATA_HOME", dir.file("data"));
    env.set("XDG_CONFIG_HOME", dir.file("config"));
    EXPECT_EQ(AppPaths::appSupport(), dir.file("data/Olvex Varnel"));
    EXPECT_EQ(AppPaths::appSupportFile("library.sqlite"), dir.file("data/Olvex Varnel/library.sqlite"));
    EXPECT_EQ(AppPaths::config(), dir.file("config/Olvex Varnel"));

    // An empty variable counts as unset and a relative one is ignored, so both answers fall back
    // to folders under HOME.
    env.set("XDG_DATA_HOME", "");
    env.set("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(AppPaths::appSupport(), dir.file("home/.local/share/Olvex Varnel"));
    EXPECT_EQ(AppPaths::config(), dir.file("home/.config/Olvex Varnel"));
}

TEST(AppPathsTest, PrivateTempIsOwnedAndClosedToOthers)
{
    test::TempDir dir;
    test::ScopedEnv env("TMPDIR", dir.path());
    QString error;
    const QString path = AppPaths::privateTemp(&error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    EXPECT_TRUE(path.startsWith(dir.path()));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());

    // Opened up by someone: closed again on the next call.
    ::chmod(QFile::encodeName(path).constData(), 0777);
    // The same path comes back: the existing folder is tightened, not swapped for a new one.
    EXPECT_EQ(AppPaths::privateTemp(&error), path);
    ::stat(QFile::encodeName(path).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(AppPathsTest, PrivateTempRefusesAPlantedLinkOrForeignOwner)
{
    test::TempDir dir;
    test::ScopedEnv env("TMPDIR", dir.path());
    const QString expected = dir.file(QStringLiteral("olvex-varnel-%1").arg(::getuid()));
    QDir().mkpath(dir.file("elsewhere"));
    // The link leads to a real folder of the same user, so the link itself has to be the ground
    // for refusing.
    ASSERT_EQ(::symlink(QFile::encodeName(dir.file("elsewhere")).constData(), QFile::encodeName(expected).constData()), 0);
    QString error;
    EXPECT_TRUE(AppPaths::privateTemp(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());

    // This removes the link alone; a real folder then takes its name, which leaves the owner as
    // the thing to check.
    QFile::remove(expected);
    QDir().mkpath(expected);
    // Tests run as root, so a foreign owner can be set for real.
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(expected).constData(), 12345, 12345), 0);
        EXPECT_TRUE(AppPaths::privateTemp(&error).isEmpty());
    }
}
