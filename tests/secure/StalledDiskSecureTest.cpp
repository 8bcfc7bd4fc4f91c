// Secure Mode with a disk that stops answering (a gocryptfs mount whose process is stopped, as
// a network share or a USB disk behaves): the vault's unlock on a stopped host disk, and leaving
// while what plays lies on a stopped disk, never hold the main thread and end within their
// bounds; once the disk answers again the unlock reads it as before.
#include "secure/SecureMode.h"
#include "secure/SecureVault.h"

#include "library/SecureModeState.h"
#include "platform/InMemoryKeychain.h"
#include "platform/UserDefaults.h"
#include "playback/PrivatePlayHistory.h"
#include "support/StoppedDiskWatchdog.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace varnel {
namespace {

class StalledDiskSecureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::fuseWorks())
            GTEST_SKIP() << "gocryptfs or FUSE is missing";
        previousKeychain = &KeychainStore::shared();
        KeychainStore::setShared(&keychain);
        disk = std::make_unique<test::GocryptfsMount>(dir, dir.file(QStringLiteral("disk-cipher")), dir.file(QStringLiteral("Disk")));
        ASSERT_TRUE(disk->mounted());
    }
    void TearDown() override
    {
        if (previousKeychain)
            KeychainStore::setShared(previousKeychain);
        if (disk)
            disk->resume();
    }

    test::TempDir dir;
    test::ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", dir.file(QStringLiteral("runtime"))};
    test::ScopedEnv dataEnv{"XDG_DATA_HOME", dir.file(QStringLiteral("data"))};
    std::unique_ptr<test::GocryptfsMount> disk;
    InMemoryKeychain keychain;
    KeychainStore* previousKeychain = nullptr;
};

// The host disk stops answering: choosing it and unlocking on it return at once, and the unlock
// ends within its bound as a disk that isn't connected. Running again once the disk answers, the
// unlock finds the vault there (a bundle with no password in the keyring here, so it stops before
// any tool).
TEST_F(StalledDiskSecureTest, AnUnlockOnAStoppedHostDiskKeepsTheWindowAndEndsAsNotConnected)
{
    const QString host = disk->point() + QStringLiteral("/Backup");
    ASSERT_TRUE(QDir().mkpath(host + QStringLiteral("/.varnel.vault.sparsebundle")));
    const QString gocryptfs = test::writeScript(dir.path(), QStringLiteral("no-tool"), QStringLiteral("touch \"%1/tool-ran\"\n").arg(dir.path()));
    UserDefaults defaults(dir.file(QStringLiteral("defaults.json")));
    SecureVault vault(defaults, SecureVaultTools{gocryptfs, gocryptfs, QStringLiteral("/proc/self/mountinfo")});

    struct Case {
        const char* name;
        bool chooseWhileStopped; // the disk is chosen after it stopped (its mount is resolved then)
    };
    const Case cases[] = {{"chosen before the stop", false}, {"chosen while stopped", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.chooseWhileStopped) {
            vault.chooseHostDisk(host);
            ASSERT_TRUE(test::waitFor([&] { return defaults.string(QString::fromLatin1(SecureVault::kHostMountKey)) == disk->point(); }));
        }
        ASSERT_TRUE(disk->stop());
        test::ResumeAfter rescue(disk->pid());
        test::MainThreadHeartbeat heartbeat;
        QElapsedTimer elapsed;
        elapsed.start();
        if (c.chooseWhileStopped)
            vault.chooseHostDisk(host);
        bool done = false;
        vault.unlock([&] { done = true; });
        ASSERT_TRUE(test::waitFor([&] { return done; }, 60000));
        const qint64 tookMs = elapsed.elapsed();
        EXPECT_LT(heartbeat.longestGapMs(), 3000);
        // The unlock's bound (and, chosen meanwhile, the choice's before it), far above both.
        EXPECT_LT(tookMs, 30000);
        EXPECT_EQ(vault.status(), QStringLiteral("“Backup” isn't connected — the Secure Vault is unavailable."));
        EXPECT_FALSE(vault.mountedPath().has_value());

        ASSERT_TRUE(disk->resume());
        done = false;
        vault.unlock([&] { done = true; });
        ASSERT_TRUE(test::waitFor([&] { return done; }, 60000));
        EXPECT_EQ(vault.status(), QStringLiteral("Vault error: no password for this vault in the keyring"));
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("tool-ran"))));
}

// Leaving while the music plays, and the queue holds, files on a disk that stopped answering, or
// while the vault's own disk stopped: the window keeps answering and the leave reaches the
// vault's lock within its bound. What couldn't be told apart from the vault's in time is
// stopped and taken out of the queue; what answered as outside stays; the vault's own files go.
TEST_F(StalledDiskSecureTest, LeavingWithAPlayingItemOnAStoppedDiskEndsWithinItsBound)
{
    const QString library = dir.write(QStringLiteral("Music/library song.wav"), "pcm");
    struct Case {
        const char* name;
        bool vaultOnDisk;    // the vault is the stopped mount, else a plain folder
        bool playingOnDisk;  // the playing song lies on the stopped disk, else in the library
    };
    const Case cases[] = {
        {"a playing song on a stopped disk", false, true},
        {"the vault's disk stopped", true, false},
    };
    SecureMode& mode = SecureMode::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString vault = c.vaultOnDisk ? disk->point() : dir.file(QStringLiteral("Secure Vault"));
        ASSERT_TRUE(QDir().mkpath(vault));
        const QString vaultSong = vault + QStringLiteral("/private song.wav");
        // Never looked up before the stop, so the kernel has to ask the stopped disk.
        const QString stalledSong = disk->point() + QStringLiteral("/Album %1/song.wav").arg(&c - cases);
        const QString playing = c.playingOnDisk ? stalledSong : library;
        const QStringList queue{library, stalledSong, vaultSong};

        QStringList forgotten;
        bool musicStopped = false;
        bool locked = false;
        SecureModeWiring wiring;
        wiring.authenticate = [](const QString&, std::function<void(bool, QString)> answered) { answered(true, {}); };
        wiring.musicPath = [&]() -> std::optional<QString> { return playing; };
        wiring.stopMusic = [&] { musicStopped = true; };
        wiring.musicQueuePaths = [&] { return queue; };
        wiring.forgetMusic = [&](const SecureModeWiring::PathMatch& matches) {
            for (const QString& path : queue) {
                if (matches(path))
                    forgotten << path;
            }
        };
        wiring.unlockVault = [&](std::function<void(std::optional<QString>, std::optional<QString>)> unlocked) {
            unlocked(vault, std::nullopt);
        };
        wiring.lockVault = [&](SecureModeWiring::Done done) {
            locked = true;
            done();
        };
        mode.setWiring(std::move(wiring));
        mode.enter();
        ASSERT_TRUE(test::waitFor([&] { return mode.vaultPath().has_value(); }));
        ASSERT_TRUE(test::waitFor([&] { return !mode.isScanning(); }, 60000));

        ASSERT_TRUE(disk->stop());
        test::ResumeAfter rescue(disk->pid());
        test::MainThreadHeartbeat heartbeat;
        QElapsedTimer elapsed;
        elapsed.start();
        mode.exit();
        ASSERT_TRUE(test::waitFor([&] { return locked; }, 60000));
        const qint64 tookMs = elapsed.elapsed();
        EXPECT_LT(heartbeat.longestGapMs(), 3000);
        EXPECT_LT(tookMs, 20000); // about SecureMode::kLeaveLookupBoundMs
        EXPECT_FALSE(mode.isActive());
        EXPECT_TRUE(forgotten.contains(vaultSong));
        EXPECT_TRUE(forgotten.contains(stalledSong));
        if (!c.vaultOnDisk) {
            EXPECT_FALSE(forgotten.contains(library)) << "a library song answered as outside the vault";
        }
        if (c.playingOnDisk) {
            EXPECT_TRUE(musicStopped);
        }

        ASSERT_TRUE(disk->resume());
        mode.setWiring({});
        SecureModeState::shared().takeSessionArtifacts();
        PrivatePlayHistory::shared().replace({});
    }
}

} // namespace
} // namespace varnel
