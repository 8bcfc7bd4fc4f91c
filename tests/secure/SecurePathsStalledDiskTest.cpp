// The secure browser's path bar with a disk that stops answering (a gocryptfs mount under
// kill -STOP): a path spelled below a root shows at once, one that only resolving can place is
// resolved off the main thread, and the window never waits for the disk.
#include "secure/SecureBreadcrumb.h"
#include "secure/SecureBrowser.h"

#include "support/StoppedDiskWatchdog.h"
#include "support/StoppedMount.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace varnel {
namespace {

FolderNode root(const QString& id, const QString& name)
{
    FolderNode node;
    node.id = id;
    node.name = name;
    return node;
}

TEST(SecurePathsStalledDiskTest, TheBreadcrumbOfAPathOnAStoppedDiskNeverHoldsTheWindow)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "gocryptfs or FUSE is missing";
    test::TempDir dir;
    test::GocryptfsMount disk(dir, dir.file(QStringLiteral("disk-cipher")), dir.file(QStringLiteral("Disk")));
    ASSERT_TRUE(disk.mounted());
    // A private folder in the clear and one on the disk; on the disk, a link into the first.
    const QString privateFolder = dir.file(QStringLiteral("Private"));
    ASSERT_TRUE(QDir().mkpath(privateFolder + QStringLiteral("/Season")));
    const QString shows = disk.point() + QStringLiteral("/Shows");
    ASSERT_TRUE(QDir().mkpath(shows + QStringLiteral("/Pilot")));
    const QString link = disk.point() + QStringLiteral("/Season link");
    ASSERT_TRUE(QFile::link(privateFolder + QStringLiteral("/Season"), link));

    const QList<FolderNode> roots{root(privateFolder, QStringLiteral("Private")), root(shows, QStringLiteral("Shows"))};
    SecureBreadcrumb crumbs;
    crumbs.setRoots(roots);
    struct Case {
        const char* name;
        QString path;
        QStringList whileStopped;
        QStringList answered;
    };
    const Case cases[] = {
        {"through a link on the stopped disk", link, {"Secure"}, {"Secure", "Private", "Season"}},
        {"spelled below a root on the stopped disk", shows + QStringLiteral("/Pilot"), {"Secure", "Shows", "Pilot"},
         {"Secure", "Shows", "Pilot"}},
        {"outside every root, on the stopped disk", disk.point() + QStringLiteral("/Elsewhere"), {"Secure"}, {"Secure"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        crumbs.setCurrentPath(std::nullopt);
        {
            test::StoppedDiskWatchdog stopped(disk);
            ASSERT_TRUE(stopped.stopped());
            ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(link));
            test::MainThreadHeartbeat heartbeat;
            crumbs.setCurrentPath(c.path);
            EXPECT_EQ(crumbs.titles(), c.whileStopped);
            EXPECT_LT(heartbeat.longestGapMs(), 3000);
        }
        // Once the disk answers, the crumbs are those a look at it gives.
        EXPECT_TRUE(test::waitFor([&] { return crumbs.titles() == c.answered; })) << crumbs.titles().join('/').toStdString();
        QStringList looked;
        for (const SecureCrumb& crumb : secureCrumbs(roots, c.path))
            looked << crumb.title;
        EXPECT_EQ(looked, c.answered);
    }
}

} // namespace
} // namespace varnel
