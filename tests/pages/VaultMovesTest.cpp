#include "PagesTestSupport.h"
#include "pages/FolderTreeModel.h"
#include "pages/FoldersPage.h"
#include "pages/FoldersViewState.h"
#include "pages/VaultMoves.h"

#include "support/StoppedDiskWatchdog.h"
#include "support/TestTools.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace varnel;
using namespace varnel::test;
using vault_moves::Verdict;

namespace {

// A host disk with the vault's bundle, the mounted vault and a few items around them.
struct VaultLayout {
    TempDir dir;
    QString host = dir.file("Host");
    QString bundle = host + "/.varnel.vault.sparsebundle";
    QString mount = dir.file("Secure Vault");

    VaultLayout()
    {
        QDir root(dir.path());
        for (const QString& folder : {bundle + "/bands", mount + "/Inside", dir.file("Secure Vault 2"), dir.file("Music/Album")})
            root.mkpath(folder);
        touch(bundle + "/Info.plist");
        touch(mount + "/Inside/kept.mp3");
        touch(dir.file("Music/song.mp3"));
        QFile::link(bundle, dir.file("bundle-link"));
        QFile::link(dir.file("Music"), dir.file("music-link"));
    }
    static void touch(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
    }
};

TEST(VaultMoves, OneCheckGuardsTheVaultItsBundleAndWhatHoldsThem)
{
    VaultLayout layout;
    struct Case {
        QString path;
        Verdict verdict;
    };
    const Case cases[] = {
        {layout.mount, Verdict::Refused},
        {layout.mount + "/Inside", Verdict::AlreadyInVault},
        {layout.mount + "/Inside/kept.mp3", Verdict::AlreadyInVault},
        {layout.dir.file("Secure Vault 2"), Verdict::Move}, // a neighbour, not inside
        {layout.bundle, Verdict::Refused},
        {layout.bundle + "/Info.plist", Verdict::Refused},
        {layout.host, Verdict::Refused},       // holds the bundle
        {layout.dir.path(), Verdict::Refused}, // holds the bundle and the mount
        {layout.dir.file("bundle-link"), Verdict::Refused},
        {layout.dir.file("Music"), Verdict::Move},
        {layout.dir.file("music-link"), Verdict::Move},
        {layout.dir.file("Music/song.mp3"), Verdict::Move},
        {layout.dir.file("gone.mp3"), Verdict::Refused},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(vault_moves::canMoveIntoVault(entry.path, layout.mount, layout.bundle), entry.verdict) << entry.path.toStdString();
    const vault_moves::Sorted sorted =
        vault_moves::sort({layout.dir.file("Music"), layout.mount + "/Inside", layout.host}, layout.mount, layout.bundle);
    EXPECT_EQ(sorted.toMove, QStringList{layout.dir.file("Music")});
    EXPECT_EQ(vault_moves::refusedMessage(sorted.refused), "Not moved into the vault: Host");
}

// The vault as the runs see it, moving for real with a rename and logging every step.
struct FakeVault {
    QString mount;
    std::optional<QString> bundle;
    bool active = true;
    QStringList log;
    QStringList failing;

    VaultServices services()
    {
        VaultServices services;
        services.isActive = [this] { return active; };
        services.mountPath = [this] { return std::optional<QString>(mount); };
        services.bundlePath = [this] { return bundle; };
        services.moveIn = [this](const QString& path, std::function<void(const std::optional<QString>&)> done) {
            const QString name = QFileInfo(path).fileName();
            log << "move " + name;
            if (failing.contains(name)) {
                done(QStringLiteral("No room for ") + name);
                return;
            }
            QDir().rename(path, mount + "/" + name);
            done(std::nullopt);
        };
        services.rescanLibrary = [this](std::function<void()> done) {
            log << "library";
            done();
        };
        services.rescanSecure = [this](std::function<void()> done) {
            log << "secure";
            // Leaving Secure Mode during the run leaves the rest where it is.
            if (log.count("secure") == 2)
                active = false;
            done();
        };
        services.setLastError = [this](const QString& error) { log << "error " + error; };
        return services;
    }
};

TEST(VaultMoves, ARunMovesOneItemAtATimeAndStopsWhenSecureModeCloses)
{
    VaultLayout layout;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
        VaultLayout::touch(layout.dir.file(name));
    FakeVault vault{layout.mount, layout.bundle};
    vault.failing = {"b.mp3"};
    VaultMoveRun::start({layout.dir.file("a.mp3"), layout.bundle, layout.dir.file("b.mp3"), layout.dir.file("c.mp3"),
                         layout.dir.file("d.mp3")},
                        vault.services());
    // The items are checked on a worker; the run follows on this thread, each step at once here.
    ASSERT_TRUE(test::waitFor([&] { return !vault.log.isEmpty(); }));
    EXPECT_EQ(vault.log, (QStringList{"error Not moved into the vault: .varnel.vault.sparsebundle", "move a.mp3", "library", "secure",
                                      "move b.mp3", "error No room for b.mp3", "move c.mp3", "library", "secure"}));
    EXPECT_TRUE(QFileInfo::exists(layout.mount + "/c.mp3"));
    EXPECT_TRUE(QFileInfo::exists(layout.dir.file("d.mp3"))) << "Secure Mode closed before its turn";
    EXPECT_TRUE(QFileInfo::exists(layout.bundle + "/Info.plist"));
}

TEST(VaultMoves, TheFoldersPageAsksAboutTheDroppedItemsNotInTheVault)
{
    ShellHarness shell;
    VaultLayout layout;
    VaultLayout::touch(layout.dir.file("one.mp3"));
    FakeVault vault{layout.mount, layout.bundle};
    QStringList asked;
    FoldersViewState viewState;
    FoldersPage::Services services;
    services.library = &shell.library;
    services.secure = &shell.secure;
    services.viewState = &viewState;
    services.secureRoots = [&] { return QStringList{layout.dir.file("Private"), layout.mount}; };
    QDir(layout.dir.path()).mkdir("Private");
    services.hooks.vault = vault.services();
    services.confirmVaultMove = [&](const QStringList& candidates, std::function<void()> confirmed) {
        asked = candidates;
        confirmed();
    };
    FoldersPage page(services);
    EXPECT_TRUE(page.handleDrop({QUrl::fromLocalFile(layout.dir.file("one.mp3"))}));
    ASSERT_TRUE(test::waitFor([&] { return !page.isReadingDrop(); }));
    EXPECT_TRUE(shell.library.watchedFolders().isEmpty()) << "Secure Mode is off: a file is no folder";
    shell.secure.enter();
    EXPECT_FALSE(page.handleDrop({QUrl::fromLocalFile(layout.mount + "/Inside")}));
    EXPECT_TRUE(page.handleDrop({QUrl::fromLocalFile(layout.dir.file("one.mp3")), QUrl::fromLocalFile(layout.mount + "/Inside"),
                                 QUrl::fromLocalFile(layout.dir.file("Music"))}));
    EXPECT_EQ(asked, (QStringList{layout.dir.file("one.mp3"), layout.dir.file("Music")}));
    EXPECT_EQ(FoldersPage::vaultMoveMessage(asked),
              "one.mp3, Music — moves off the open disk into the encrypted vault. Outside Secure Mode it will be invisible and unreadable.");
    EXPECT_EQ(FoldersPage::vaultMoveButton(asked.size()), "Move 2 item(s) — they'll exist only inside the vault");
    EXPECT_TRUE(test::waitFor([&] { return QFileInfo::exists(layout.mount + "/one.mp3"); }));
    // The tree's rows offer the move while the vault is mounted, but not the vault itself.
    const int privateRow = page.treeModel().rowOf(layout.dir.file("Private"));
    const int vaultRow = page.treeModel().rowOf(QDir::cleanPath(layout.mount));
    ASSERT_GE(privateRow, 0);
    ASSERT_GE(vaultRow, 0);
    EXPECT_TRUE(menuOutline(page.menuForRow(privateRow)).contains("Move Folder into Secure Vault…"));
    EXPECT_FALSE(menuOutline(page.menuForRow(vaultRow)).join(u' ').contains("Vault"));
}

// Items on a disk that stops answering (a gocryptfs mount under kill -STOP): starting their move
// never holds the window's thread, and the move goes ahead once the disk answers again.
TEST(VaultMoves, ItemsOnADiskThatStopsAnsweringNeverHoldTheWindow)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    VaultLayout layout;
    test::GocryptfsMount share(layout.dir, layout.dir.file("cipher"), layout.dir.file("share"));
    ASSERT_TRUE(share.mounted());
    const QString song = share.point() + "/song.mp3";
    VaultLayout::touch(song);
    FakeVault vault{layout.mount, layout.bundle};

    {
        // Should the main thread wait on the disk anyway, the watchdog lets the disk answer again
        // after 40 s, so the test ends and the heartbeat shows the wait.
        test::StoppedDiskWatchdog stopped(share, std::chrono::seconds(40));
        ASSERT_TRUE(stopped.stopped());
        test::MainThreadHeartbeat heartbeat;
        VaultMoveRun::start({song}, vault.services());
        QCoreApplication::processEvents();
        // A held main thread shows a gap of the watchdog's 40 s; a free one stays far below this.
        EXPECT_LT(heartbeat.longestGapMs(), 10000);
        EXPECT_TRUE(vault.log.isEmpty());
    } // the disk answers again
    ASSERT_TRUE(test::waitFor([&] { return vault.log.contains("secure"); }));
    EXPECT_EQ(vault.log, (QStringList{"move song.mp3", "library", "secure"}));
    EXPECT_TRUE(QFileInfo::exists(layout.mount + "/song.mp3"));
}

} // namespace
