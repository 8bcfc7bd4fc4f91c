/*
 * Exercises the vault section of the settings window against a real SecureVault, an in-memory
 * keychain and an authentication callback that answers at once. Revealing and copying a password
 * complete within the call, so their results are checked straight away. Looking at the chosen disk
 * does not: the label changes immediately, while the note and the size picker are settled only
 * when isLookingAtDisk() turns false, so tests wait for that before reading them. The recovery
 * card tests compare text byte for byte with stored copies.
 */
#include "shell/VaultSettingsSection.h"

#include "platform/InMemoryKeychain.h"
#include "platform/UserDefaults.h"
#include "secure/SecureVault.h"
#include "shell/VaultRecoveryCard.h"
#include "support/FileDialogTraces.h"
#include "support/StoppedDiskWatchdog.h"
#include "support/StoppedMount.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace varnel {
namespace {

const QString kPasswordAccount = QString::fromLatin1(KeychainStore::kSecureVaultPasswordAccount);
// A fixed time in UTC keeps the recovery card's text the same on each run and machine, which the
// comparison with the stored copies depends on.
const QDateTime kFixedClock(QDate(2026, 3, 14), QTime(9, 26), Qt::UTC);

class VaultSettingsSectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shared keychain is global to the process, while the test's own keychain is a member
        // that dies with the fixture. TearDown puts the earlier one back so that no pointer to a
        // dead object is left behind.
        previousKeychain = &KeychainStore::shared();
        KeychainStore::setShared(&keychain);
    }
    void TearDown() override { KeychainStore::setShared(previousKeychain); }

    // Builds a section whose authentication gives the chosen answer before the request returns,
    // and notes the reason it was asked for. The answer and error are copied into the callback,
    // but the reasons list is reached through the fixture, so a section must not outlive its test.
    std::unique_ptr<VaultSettingsSection> makeSection(bool authenticates = true, QString error = {})
    {
        return std::make_unique<VaultSettingsSection>(
            vault,
            [this, authenticates, error](const QString& reason, std::function<void(bool, QString)> answered) {
                reasons << reason;
                answered(authenticates, error);
            },
            [] { return kFixedClock; });
    }

    // The order matters: the defaults file lives in dir and the vault is built on the defaults, so
    // each has to be declared after what it uses.
    test::TempDir dir;
    UserDefaults defaults{dir.file(QStringLiteral("defaults.json"))};
    SecureVault vault{defaults, SecureVaultTools{}};
    InMemoryKeychain keychain;
    KeychainStore* previousKeychain = nullptr;
    QStringList reasons;
};

TEST_F(VaultSettingsSectionTest, RevealShowsThePasswordOrSaysWhyNotForEachKeyringState)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool authenticates;
        QString authenticationError;
        std::optional<QString> revealed;
        std::optional<QString> error;
    };
    const QString password = QStringLiteral("c2ZvjfL6FIFzjDg2MPAdt0D9r7WnGDJhnmJ5IDK4zgW=");
    const Case cases[] = {
        {"found", [&] { keychain.save(password, kPasswordAccount); }, true, {}, password, std::nullopt},
        {"not found", [] {}, true, {}, std::nullopt,
         QStringLiteral("No vault password yet — it's created the first time Secure Mode opens the vault.")},
        {"keyring error", [&] { keychain.setFailing(true); }, true, {}, std::nullopt, QStringLiteral("The system keyring isn't available.")},
        {"cancelled", [&] { keychain.save(password, kPasswordAccount); }, false, QStringLiteral("Authentication was cancelled."),
         std::nullopt, QStringLiteral("Authentication was cancelled.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one keychain, so each starts from a working one without a password.
        // Otherwise "not found" would still see the password saved by "found", and "cancelled"
        // would run with the failure left on by "keyring error".
        keychain.setFailing(false);
        keychain.remove(kPasswordAccount);
        c.arrange();
        const auto section = makeSection(c.authenticates, c.authenticationError);
        section->revealPassword();
        EXPECT_EQ(section->revealedPassword(), c.revealed);
        EXPECT_EQ(section->revealError(), c.error);
        // The section is never shown here, so isVisible() would be false for the label in all
        // cases. isVisibleTo() asks whether it would appear if the section were shown.
        EXPECT_EQ(section->errorLabel()->isVisibleTo(section.get()), c.error.has_value());
    }
    // value(0) gives an empty string when nothing was recorded, so a missing request fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(reasons.value(0), QStringLiteral("reveal the Secure Vault recovery password"));
}

TEST_F(VaultSettingsSectionTest, ACopiedPasswordIsMarkedSecretAndHidingTheWindowForgetsIt)
{
    keychain.save(QStringLiteral("pw"), kPasswordAccount);
    const auto section = makeSection();
    section->show();
    section->revealPassword();
    section->copyPassword();
    EXPECT_TRUE(section->didCopy());
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text(), QStringLiteral("pw"));
    // This MIME type is the KDE convention by which clipboard managers recognise a secret and keep
    // it out of their history.
    EXPECT_EQ(copied->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));

    // Hiding drops the revealed password and the "copied" mark together, so a window shown again
    // starts covered and needs a new authentication.
    section->hide();
    EXPECT_EQ(section->revealedPassword(), std::nullopt);
    EXPECT_FALSE(section->didCopy());
}

TEST_F(VaultSettingsSectionTest, TheDiskAndSizeRowsFollowTheVault)
{
    const auto section = makeSection();
    EXPECT_EQ(section->diskLabel()->text(), QStringLiteral("Not chosen"));
    QStringList labels;
    for (int i = 0; i < section->sizePicker()->count(); ++i)
        labels << section->sizePicker()->itemText(i);
    EXPECT_EQ(labels, QStringList({"50 GB", "100 GB", "250 GB", "500 GB", "1 TB"}));
    EXPECT_EQ(section->sizePicker()->currentText(), QStringLiteral("250 GB"));

    // The folder doesn't exist yet, which stands for an unplugged drive. Its name can be shown at
    // once, as it comes from the path, but the note needs the result of the look at the disk.
    section->chooseDisk(dir.file(QStringLiteral("Backup")));
    EXPECT_EQ(section->diskLabel()->text(), QStringLiteral("Backup"));
    ASSERT_TRUE(test::waitFor([&] { return !section->isLookingAtDisk(); }));
    EXPECT_EQ(section->diskNote()->text(),
              QStringLiteral("“Backup” isn't connected right now. Secure Mode will say so rather than failing quietly."));
    EXPECT_TRUE(section->diskNote()->isVisibleTo(section.get()));
    // With no vault found there, the size can still be chosen.
    EXPECT_TRUE(section->sizePicker()->isEnabled());
    // The bundle has to be in place before the size changes: creating a folder tells the section
    // nothing, and it is the change to the vault that makes it look at the disk again.
    QDir().mkpath(dir.file(QStringLiteral("Backup/.varnel.vault.sparsebundle")));
    vault.setSizeGigabytes(300); // not an option: no selection
    ASSERT_TRUE(test::waitFor([&] { return !section->isLookingAtDisk(); }));
    EXPECT_EQ(section->sizePicker()->currentIndex(), -1);
    // A vault that already exists keeps its size, so the picker is locked and the size note
    // explains why.
    EXPECT_FALSE(section->sizePicker()->isEnabled());
    EXPECT_FALSE(section->diskNote()->isVisibleTo(section.get()));
    EXPECT_TRUE(section->sizeNote()->text().startsWith(QStringLiteral("A vault already exists on this disk")));
}

// The vault's disk stops answering (a gocryptfs mount under kill -STOP): the settings window
// goes on, and once the disk answers the rows say what is there.
TEST_F(VaultSettingsSectionTest, AStoppedDiskNeverHoldsTheWindow)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    test::GocryptfsMount mount(dir, dir.file(QStringLiteral("cipher")), dir.file(QStringLiteral("Shared")));
    ASSERT_TRUE(mount.mounted());
    // Everything that touches the mount is prepared while it still answers. Once it is stopped, a
    // plain mkpath here would block the test itself.
    ASSERT_TRUE(QDir().mkpath(mount.point() + QStringLiteral("/Backup/.varnel.vault.sparsebundle")));
    const auto section = makeSection();
    {
        // The stop is bound to this block. The wait after the closing brace relies on the disk
        // having been released by then.
        test::StoppedDiskWatchdog stopped(mount, std::chrono::seconds(30));
        ASSERT_TRUE(stopped.stopped());
        // Being told to stop and actually blocking are not the same moment. Without this wait the
        // look could still slip through and finish, and the checks below would test nothing.
        ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(mount.point() + QStringLiteral("/Backup")));
        // The heartbeat starts before the disk is chosen, so a main thread held up inside
        // chooseDisk() itself counts as a gap too.
        test::MainThreadHeartbeat heartbeat;
        section->chooseDisk(mount.point() + QStringLiteral("/Backup"));
        section->revealPassword(); // a second refresh while the look waits
        // qWait keeps the event loop running, which gives the heartbeat a chance to beat and a
        // finished look the chance to report. That isLookingAtDisk() is still true afterwards
        // shows that the look really is waiting.
        QTest::qWait(500);
        EXPECT_TRUE(section->isLookingAtDisk());
        EXPECT_EQ(section->diskLabel()->text(), QStringLiteral("Backup"));
        EXPECT_FALSE(section->sizePicker()->isEnabled()) << "locked until the disk says whether a vault is there";
        EXPECT_LT(heartbeat.longestGapMs(), 10000);
    }
    ASSERT_TRUE(test::waitFor([&] { return !section->isLookingAtDisk(); }, 60'000));
    EXPECT_FALSE(section->diskNote()->isVisibleTo(section.get()));
    EXPECT_FALSE(section->sizePicker()->isEnabled());
    EXPECT_TRUE(section->sizeNote()->text().startsWith(QStringLiteral("A vault already exists on this disk")));
}

// The disk panel says what the choice means, above its folders, and the folder taken there
// becomes the vault's disk.
TEST_F(VaultSettingsSectionTest, TheDiskPanelExplainsTheChoiceAndItsFolderBecomesTheDisk)
{
    const QString message =
        QStringLiteral("Pick a disk (or a folder on one). An external drive means unplugging it takes the vault with it.");
    const auto section = makeSection();
    section->show();
    QAbstractButton* choose = nullptr;
    for (QAbstractButton* button : section->findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("Choose…"))
            choose = button;
    ASSERT_NE(choose, nullptr);
    const QString disk = dir.file(QStringLiteral("Backup"));
    // The folder is created before the panel opens, so that the panel can move into it and accept
    // it.
    ASSERT_TRUE(QDir().mkpath(disk));

    QString title;
    bool messageShownAboveFolders = false;
    // The handler is set up before the click that opens the panel, and it writes into title and
    // messageShownAboveFolders, which are checked once the click has returned.
    test::whenFileDialogShows([&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        const auto* folders = dialog.findChild<QAbstractItemView*>();
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            if (label->text() == message && label->isVisible() && folders)
                messageShownAboveFolders = label->mapTo(&dialog, QPoint(0, label->height()))
                    .y() <= folders->mapTo(&dialog, QPoint()).y();
        dialog.setDirectory(disk);
        test::pressAccept(dialog);
    });
    choose->click();

    EXPECT_EQ(title, QStringLiteral("Choose where the Secure Vault lives"));
    EXPECT_TRUE(messageShownAboveFolders);
    EXPECT_EQ(vault.hostDisk(), disk);
}

TEST_F(VaultSettingsSectionTest, RecoveryCardsMatchTheirGoldenCopiesAndNeverHoldThePassword)
{
    // The C locale keeps the card independent of the language and date format of the machine
    // running the test.
    const QLocale c(QLocale::C);
    keychain.save(QStringLiteral("c2ZvjfL6FIFzjDg2MPAdt0D9r7WnGDJhnmJ5IDK4zgW="), kPasswordAccount);
    const QString noDisk = vaultRecoveryCard(std::nullopt, QStringLiteral("your chosen disk"), kFixedClock, c);
    const QString disk = vaultRecoveryCard(QStringLiteral("/media/ann/Backup/.varnel.vault.sparsebundle"), QStringLiteral("Backup"),
                                           kFixedClock, c);
    // The comparison is on raw UTF-8 bytes, so a change of a single space or line ending in the
    // card needs the same change in the stored copy.
    EXPECT_EQ(noDisk.toUtf8(), test::readFile(test::sourcePath(QStringLiteral("tests/shell/golden/recovery-card-no-disk.txt"))));
    EXPECT_EQ(disk.toUtf8(), test::readFile(test::sourcePath(QStringLiteral("tests/shell/golden/recovery-card-disk.txt"))));
    for (const QString& card : {noDisk, disk}) {
        EXPECT_EQ(card.count(QLatin1Char('\n')), 37); // 38 lines, no line feed after the last
        // The first eight characters of the saved password are enough to search for: they would
        // also reveal one that was shortened or broken across lines.
        EXPECT_FALSE(card.contains(QStringLiteral("c2VjcmV0")));
    }

    // A card that can't be written says where and why.
    const auto section = makeSection();
    // The parent of this path is a regular file, so nothing can be created beneath it. Unlike a
    // folder without write permission, this fails whatever rights the test runs with.
    const QString blocked = dir.write(QStringLiteral("file"), "x") + QStringLiteral("/card.txt");
    section->exportRecoveryCard(blocked, section->recoveryCardText());
    ASSERT_TRUE(section->revealError());
    EXPECT_TRUE(section->revealError()->contains(dir.file(QStringLiteral("file")))) << section->revealError()->toStdString();
    const QString written = dir.file(QStringLiteral("card.txt"));
    // The same section exports again after its failure, so an earlier error must not stop a later
    // export. The text can be asked for twice and compared because the clock doesn't move.
    section->exportRecoveryCard(written, section->recoveryCardText());
    EXPECT_EQ(test::readFile(written), section->recoveryCardText().toUtf8());
}

} // namespace
} // namespace varnel
