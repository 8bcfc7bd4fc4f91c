// The editor in Secure Mode with a disk that stops answering (a gocryptfs mount under
// kill -STOP): listing a file of that disk and leaving Secure Mode never resolve its path on the
// main thread; what the disk answers afterwards is what a look at it gives, and leaving keeps
// nothing it couldn't tell apart from the private files in time.
#include "editor/EditorFileList.h"
#include "editor/EditorFileRow.h"
#include "editor/EditorModel.h"
#include "library/SecureModeState.h"
#include "platform/PathIdentity.h"
#include "secure/SecureMode.h"

#include "EditorViewsFixture.h"
#include "support/StoppedDiskWatchdog.h"
#include "support/StoppedMount.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

class EditorSecureStalledDiskTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test::fuseWorks())
            GTEST_SKIP() << "gocryptfs or FUSE is missing";
        disk = std::make_unique<test::GocryptfsMount>(dir, dir.file("disk-cipher"), dir.file("Disk"));
        ASSERT_TRUE(disk->mounted());
        ASSERT_TRUE(QDir().mkpath(vault));
        ASSERT_TRUE(QDir().mkpath(dir.file("Music")));
        // On the disk: a file of its own, and a link into the vault.
        QFile own(outsideOnDisk);
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.close();
        QFile secret(vault + "/secret.mp4");
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.close();
        ASSERT_TRUE(QFile::link(vault + "/secret.mp4", linkOnDisk));
    }
    void TearDown() override
    {
        if (disk)
            disk->resume();
        SecureMode::shared().setVaultPath(std::nullopt);
        SecureMode::shared().setActive(false);
    }

    test::TempDir dir;
    std::unique_ptr<test::GocryptfsMount> disk;
    const QString vault = dir.file("Vault");
    const QString inVault = dir.file("Vault/own.mp4");
    const QString outsideOnDisk = dir.file("Disk/clip.mp4");
    const QString linkOnDisk = dir.file("Disk/into vault.mp4");
    const QString library = dir.file("Music/song.mp4");
    test::EditorFacts facts;
};

// The file list asks which files lie in Secure Mode's roots as it builds its rows: a file
// spelled in the vault shows its lock at once; files on the stopped disk wait for it, the window
// answering meanwhile, and once it answers the link into the vault shows the lock and the disk's
// own file none, as a look at the disk tells.
TEST_F(EditorSecureStalledDiskTest, ListingAFileOnAStoppedDiskNeverHoldsTheWindow)
{
    SecureMode& secure = SecureMode::shared();
    secure.setVaultPath(vault);
    secure.setActive(true);
    EditorModel model(facts.services());
    EditorFileList list(model, secure);
    const auto locked = [&](const QString& path) {
        for (const EditorFileRow* row : list.rows()) {
            if (row->facts().path == path)
                return row->lockBadge() != nullptr;
        }
        ADD_FAILURE() << "no row for " << path.toStdString();
        return false;
    };
    {
        test::StoppedDiskWatchdog stopped(*disk);
        ASSERT_TRUE(stopped.stopped());
        ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(linkOnDisk));
        test::MainThreadHeartbeat heartbeat;
        model.addFiles({inVault, outsideOnDisk, linkOnDisk, library});
        ASSERT_EQ(list.rows().size(), 4);
        EXPECT_TRUE(locked(inVault));
        EXPECT_FALSE(locked(linkOnDisk)) << "not answered yet";
        EXPECT_LT(heartbeat.longestGapMs(), 3000);
    }
    EXPECT_TRUE(test::waitFor([&] { return locked(linkOnDisk); }));
    EXPECT_FALSE(locked(outsideOnDisk));
    EXPECT_TRUE(locked(inVault));
    for (const QString& path : {inVault, outsideOnDisk, linkOnDisk, library})
        EXPECT_EQ(locked(path), isPathInside(path, vault)) << path.toStdString();
}

// Leaving Secure Mode takes the vault's files out of the editor: the one spelled in the vault
// at once, the window answering; the file on the stopped disk, which can't be told apart from
// the vault's, once the bound passed; the library's file, answered as outside, stays.
TEST_F(EditorSecureStalledDiskTest, LeavingWithAFileOnAStoppedDiskDropsItWithinTheBound)
{
    EditorModel model(facts.services());
    model.addFiles({inVault, outsideOnDisk, library});
    ASSERT_EQ(model.files().size(), 3);
    test::StoppedDiskWatchdog stopped(*disk);
    ASSERT_TRUE(stopped.stopped());
    ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(outsideOnDisk));
    test::MainThreadHeartbeat heartbeat;
    SecureModeState::shared().announceWillClose({vault});
    EXPECT_FALSE(model.files().contains(inVault));
    EXPECT_TRUE(model.files().contains(outsideOnDisk)) << "dropped before the bound";
    ASSERT_TRUE(test::waitFor([&] { return !model.files().contains(outsideOnDisk); }));
    EXPECT_EQ(model.files(), QStringList{library});
    EXPECT_LT(heartbeat.longestGapMs(), 3000);
}

} // namespace
