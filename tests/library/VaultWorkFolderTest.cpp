#include "library/VaultWorkFolder.h"

#include "library/SecureModeState.h"
#include "support/StoppedDiskWatchdog.h"
#include "support/StoppedMount.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <sys/stat.h>

namespace varnel {
namespace {

// A file's work folder is decided and made on a worker, with Secure Mode's places taken on the
// main thread first: the window never waits while the file's disk doesn't answer, a file spelled
// in the vault needs no answer from that disk, and once the disk answers a link from it into the
// vault gets the vault's work folder (0700), as the main thread's own look tells.
TEST(VaultWorkFolderTest, AFileOnAStoppedDiskGetsItsWorkFolderOffTheMainThread)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "gocryptfs or FUSE is missing";
    test::TempDir dir;
    test::GocryptfsMount disk(dir, dir.file(QStringLiteral("disk-cipher")), dir.file(QStringLiteral("Disk")));
    ASSERT_TRUE(disk.mounted());
    const QString vault = dir.file(QStringLiteral("Vault"));
    const QString secret = dir.write(QStringLiteral("Vault/secret.mp4"), "");
    const QString link = disk.point() + QStringLiteral("/into vault.mp4");
    ASSERT_TRUE(QFile::link(secret, link));
    const QString own = disk.point() + QStringLiteral("/clip.mp4");
    QFile ownFile(own);
    ASSERT_TRUE(ownFile.open(QIODevice::WriteOnly));
    ownFile.close();

    SecureModeState& state = SecureModeState::shared();
    state.setPlaces({}, vault);
    state.setActive(true);
    const auto restore = qScopeGuard([&] {
        state.setActive(false);
        state.setPlaces({}, std::nullopt);
        disk.resume();
    });
    const QString work = VaultWorkFolder::pathIn(vault);

    struct Case {
        const char* name;
        QString path;
        bool inVault;
        bool answeredWhileStopped;
    };
    const Case cases[] = {
        {"spelled in the vault", secret, true, true},
        {"a link on the stopped disk into the vault", link, true, false},
        {"the stopped disk's own file", own, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(work).removeRecursively();
        const VaultWorkFolder::SecurePlaces places = VaultWorkFolder::SecurePlaces::now();
        std::future<QString> made;
        {
            test::StoppedDiskWatchdog stopped(disk);
            ASSERT_TRUE(stopped.stopped());
            ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(own));
            test::MainThreadHeartbeat heartbeat;
            made = std::async(std::launch::async, [places, path = c.path] {
                const std::optional<QString> holding = VaultWorkFolder::vaultHolding(places, path);
                return holding ? VaultWorkFolder::make(places, *holding, QStringLiteral("Converted"), nullptr) : QString();
            });
            const auto finished = [&] { return made.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
            if (c.answeredWhileStopped)
                EXPECT_TRUE(test::waitFor(finished));
            else
                EXPECT_FALSE(finished());
            EXPECT_LT(heartbeat.longestGapMs(), 3000);
        }
        const QString folder = made.get();
        EXPECT_EQ(folder, c.inVault ? work + QStringLiteral("/Converted") : QString());
        EXPECT_EQ(QFileInfo(folder).isDir(), c.inVault);
        struct stat info {};
        if (c.inVault) {
            ASSERT_EQ(::stat(QFile::encodeName(work).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
        EXPECT_EQ(VaultWorkFolder::vaultHolding(VaultWorkFolder::SecurePlaces::now(), c.path).has_value(), c.inVault);
    }

    // Places taken while the mode was off, or naming no vault, hold nothing and make nothing.
    VaultWorkFolder::SecurePlaces off = VaultWorkFolder::SecurePlaces::now();
    off.active = false;
    EXPECT_EQ(VaultWorkFolder::vaultHolding(off, secret), std::nullopt);
    QString error;
    EXPECT_TRUE(VaultWorkFolder::make(VaultWorkFolder::SecurePlaces{}, vault, {}, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("The Secure Vault isn't unlocked."));
}

} // namespace
} // namespace varnel
