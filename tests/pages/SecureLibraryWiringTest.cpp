// What the application gives the library pages of Secure Mode: the hooks over the shared
// Secure Mode and a vault, and the documents window the secure browser opens PDFs in.
#include "app/AppSecureMode.h"
#include "app/SecureLibraryHooks.h"
#include "library/SecureModeState.h"
#include "pages/LibraryPageHooks.h"
#include "platform/UserDefaults.h"
#include "secure/DocumentSession.h"
#include "secure/DocumentViewerWindow.h"
#include "secure/SecureMode.h"
#include "secure/SecureVault.h"
#include "shell/ShellTestSupport.h"
#include "shell/WindowRegistry.h"

#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// Checks what the application connects between Secure Mode, the vault and the library pages. The
// hook tests call the wired functions directly and compare their answers with the vault,
// SecureMode::shared() and the link's changed signal. The window tests register the document
// viewer in a registry of their own and open real PDFs through the returned opener. Secure Mode
// and the document session are shared by the whole process, so what a test sets there is put back,
// by hand or in TearDown.
QString writePdf(const QString& path, int pages)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // A new writer already has its first page, so a two-page file needs one newPage call.
        if (page > 0)
            writer.newPage();
        painter.drawText(100, 100, QStringLiteral("Page %1").arg(page + 1));
    }
    // Returning the path lets a call stand as the opener's argument; the painter and writer are
    // destroyed on return, so the PDF is complete before it is opened.
    return path;
}

TEST(SecureLibraryWiring, HooksReadAndChangeSecureModeAndTheVault)
{
    ShellHarness shell;
    TempDir dir;
    UserDefaults defaults{dir.file("defaults.json")};
    // A vault of the test's own, with settings in the temporary folder, so the shared vault keeps
    // its size and disk.
    SecureVault vault(defaults, SecureVaultTools{});
    LibraryPageHooks hooks;
    addSecureModeHooks(hooks, vault, shell.library);
    ASSERT_TRUE(hooks.secureFolders.isWired());
    ASSERT_TRUE(hooks.vault.has_value());
    // Refers into hooks, so hooks must stay alive and keep its vault value while services is used.
    VaultServices& services = *hooks.vault;

    EXPECT_EQ(hooks.secureFolders.vaultHelp(), "250 GB AES-256 vault on your chosen disk — mounted only while Secure Mode is on");
    vault.chooseHostDisk(dir.file("Backup Disk"));
    vault.setSizeGigabytes(40);
    // The text follows the vault's current settings on each call, and names the disk by the last
    // part of its path.
    EXPECT_EQ(hooks.secureFolders.vaultHelp(), "40 GB AES-256 vault on Backup Disk — mounted only while Secure Mode is on");
    EXPECT_EQ(services.bundlePath(), dir.file("Backup Disk/.varnel.vault.sparsebundle"));
    EXPECT_EQ(hooks.secureFolders.vaultStatus(), std::nullopt);

    // The vault's mount as Secure Mode holds it; a move while it is locked fails with the vault's words.
    EXPECT_FALSE(services.isActive());
    EXPECT_EQ(services.mountPath(), std::nullopt);
    SecureMode::shared().setVaultPath(dir.file("Mount"));
    EXPECT_EQ(services.mountPath(), dir.file("Mount"));
    SecureMode::shared().setVaultPath(std::nullopt);
    std::optional<QString> moveError;
    services.moveIn(dir.file("clip.mp4"), [&](const std::optional<QString>& error) { moveError = error; });
    // Checked without waiting: with the vault locked, the error arrives before moveIn returns.
    EXPECT_EQ(moveError, "The Secure Vault isn't unlocked.");

    // Failures reach Secure Mode's lastError, and the views hear of it.
    QSignalSpy linkChanged(&shell.secure, &SecureModeLink::changed);
    services.setLastError("Not moved into the vault: Disk");
    EXPECT_EQ(SecureMode::shared().lastError(), "Not moved into the vault: Disk");
    EXPECT_GE(linkChanged.count(), 1);
    // The error lives in the shared Secure Mode, so it is cleared again for the tests that follow.
    SecureMode::shared().setLastError(std::nullopt);

    // Both rescans answer, also when nothing was there to scan.
    bool secureDone = false;
    services.rescanSecure([&] { secureDone = true; });
    EXPECT_TRUE(secureDone) << "Secure Mode is off: no rescan runs";
    bool libraryDone = false;
    services.rescanLibrary([&] { libraryDone = true; });
    // Unlike the secure rescan above, this answer may come later, through the event loop. Waiting
    // also keeps libraryDone alive until the callback has written to it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return libraryDone; }));
    EXPECT_FALSE(hooks.secureFolders.isScanning());
    EXPECT_TRUE(hooks.secureFolders.folders().isEmpty());
}

TEST(SecureLibraryWiring, TheSharedVaultsChangesReachTheLink)
{
    ShellHarness shell;
    QSignalSpy linkChanged(&shell.secure, &SecureModeLink::changed);
    SecureVault& vault = SecureVault::shared();
    // Setting the size it already has leaves the shared vault as it was, yet still sends exactly
    // one change.
    vault.setSizeGigabytes(vault.sizeGigabytes());
    EXPECT_EQ(linkChanged.count(), 1);
}

class DocumentWindowTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so neither an active Secure Mode nor an open document
    // carries over into the next test.
    void TearDown() override
    {
        SecureModeState::shared().setActive(false);
        DocumentSession::shared().clear();
    }
    TempDir dir;
    WindowRegistry windows;
};

TEST_F(DocumentWindowTest, OpensPdfsInOneWindowThatLeavingSecureModeCloses)
{
    const DocumentOpener open = registerDocumentViewer(windows);
    const QString id = QString::fromLatin1(WindowRegistry::kDocumentViewer);
    EXPECT_EQ(windows.window(id), nullptr) << "made on first opening";

    SecureModeState::shared().setActive(true);
    open(writePdf(dir.file("Report.final.pdf"), 2));
    auto* window = qobject_cast<DocumentViewerWindow*>(windows.window(id));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(windows.isVisible(id));
    EXPECT_TRUE(window->isShowingDocument());
    EXPECT_EQ(window->pageCount(), 2);
    // Only the last extension is dropped: Report.final.pdf becomes "Report.final".
    EXPECT_EQ(window->windowTitle(), "Report.final");

    open(writePdf(dir.file("Notes.pdf"), 1));
    EXPECT_EQ(windows.window(id), window) << "the same window shows the next document";
    EXPECT_EQ(window->windowTitle(), "Notes");

    // Secure Mode's leave closes the private document and hides its window.
    DocumentSession::shared().close();
    EXPECT_FALSE(windows.isVisible(id));
    EXPECT_FALSE(window->isShowingDocument());

    // Closed by hand, the window forgets its document.
    SecureModeState::shared().setActive(false);
    // Notes.pdf is still on disk from above. Opening it brings back the window that close() hid,
    // this time with Secure Mode off.
    open(dir.file("Notes.pdf"));
    EXPECT_TRUE(windows.isVisible(id));
    window->close();
    EXPECT_FALSE(DocumentSession::shared().path().has_value());
    EXPECT_EQ(window->windowTitle(), "Olvex Varnel Media Player — Documents");
}

} // namespace
