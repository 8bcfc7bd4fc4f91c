#include "platform/PrivateWorkFolder.h"

#include "platform/AppPaths.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace varnel;

TEST(PrivateWorkFolderTest, IsOneFolderOfThisProcessInThePrivateTemporaryFolder)
{
    test::TempDir dir;
    test::ScopedEnv env("TMPDIR", dir.path());
    QString error;
    const QString path = PrivateWorkFolder::path(&error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    EXPECT_EQ(QFileInfo(path).path(), AppPaths::privateTemp());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("private-work-")));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(PrivateWorkFolder::path(), path) << "one folder for the process's life";

    // Removed under it (a user emptying the temporary folder): a new one is made.
    ASSERT_TRUE(QDir(path).removeRecursively());
    const QString again = PrivateWorkFolder::path();
    EXPECT_FALSE(again.isEmpty());
    EXPECT_TRUE(QFileInfo(again).isDir());
}

// A start deletes the work folders of the runs that ended, however they ended, with what they
// hold; the folders of runs still going on, this one's included, and anything else stay.
TEST(PrivateWorkFolderTest, RemovesOnlyTheFoldersOfEndedProcesses)
{
    test::TempDir dir;
    test::ScopedEnv env("TMPDIR", dir.path());
    const QString own = PrivateWorkFolder::path();
    ASSERT_FALSE(own.isEmpty());
    const QString temp = AppPaths::privateTemp();
    dir.write(QDir(dir.path()).relativeFilePath(own + QStringLiteral("/DecodeCache/a.caf")), "decoded");

    // Another run, alive: it holds its folder's lock until its input closes.
    const QString live = temp + QStringLiteral("/private-work-Live01");
    QDir().mkpath(live);
    QProcess other;
    other.start(QStringLiteral("flock"), {live, QStringLiteral("-c"), QStringLiteral("echo locked; cat")});
    ASSERT_TRUE(test::waitFor([&] { return other.canReadLine() || other.state() == QProcess::NotRunning; }));
    ASSERT_EQ(other.readLine(), QByteArray("locked\n"));

    const QString ended = temp + QStringLiteral("/private-work-Ended");
    dir.write(QDir(dir.path()).relativeFilePath(ended + QStringLiteral("/DecodeCache/b.caf")), "decoded");
    dir.write(QDir(dir.path()).relativeFilePath(ended + QStringLiteral("/b.caf.part")), "half");
    const QString outside = dir.file(QStringLiteral("elsewhere"));
    dir.write(QStringLiteral("elsewhere/keep.txt"), "keep");
    ASSERT_TRUE(QFile::link(outside, temp + QStringLiteral("/private-work-Linked")));
    const QString notOurs = temp + QStringLiteral("/Olvex Varnel Stream");
    QDir().mkpath(notOurs);

    PrivateWorkFolder::removeOrphans();
    EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("/DecodeCache/a.caf")));
    EXPECT_TRUE(QFileInfo(live).isDir());
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt"))) << "a link is not followed";
    EXPECT_TRUE(QFileInfo(notOurs).isDir());

    // Once the other run ends, its folder goes at the next start.
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished());
    PrivateWorkFolder::removeOrphans();
    EXPECT_FALSE(QFileInfo::exists(live));
    EXPECT_TRUE(QFileInfo::exists(own));
}
