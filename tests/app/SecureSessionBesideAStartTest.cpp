// A Secure Mode session lives in this test process (its vault on a real gocryptfs, its files
// sealed in the list a crash recovery reads, under a real gnome-keyring); the real program is
// started beside it with "-prepare <empty folder>", as a user would. The start's crash recovery
// must leave the live session's files, their list and its vault alone.
#include "ProgramEnvironment.h"
#include "library/SecureModeState.h"
#include "platform/KeychainStore.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/UserDefaults.h"
#include "secure/MountTable.h"
#include "secure/SealedStore.h"
#include "secure/SecureMode.h"
#include "secure/SecureVault.h"
#include "shell/LegalAcceptanceModel.h"
#include "support/SecretServiceDaemon.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace varnel {
namespace {

// Puts this process and the program it starts on the same data, config and runtime folders, so the
// start's crash recovery meets a session that is still in use. The test enters Secure Mode through
// wiring that leads to the fixture's own vault, moves a song in, registers a decoded copy, and
// only then starts the program and checks that everything is still there. SecureMode and the
// shared keychain outlive the fixture, so TearDown must detach both from its members.
class SecureSessionBesideAStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse")) || !QFileInfo::exists(QStringLiteral("/usr/bin/fusermount3")))
            GTEST_SKIP() << "/dev/fuse is missing";
        if (!keyring.startError().isEmpty())
            GTEST_SKIP() << keyring.startError().toStdString();
        // Set only once the skips above are behind, so a non-null pointer also tells TearDown that
        // the keychain was swapped.
        previousKeychain = &KeychainStore::shared();
        KeychainStore::setShared(systemKeychain.get());
    }

    void TearDown() override
    {
        // googletest runs TearDown even after a skip in SetUp; then there is no session to end and
        // no keychain to put back.
        if (!previousKeychain)
            return;
        SecureMode::shared().exit();
        // The wait comes before the wiring is cleared and the members go, because the wiring's
        // callbacks use this vault.
        EXPECT_TRUE(test::waitFor([&] { return !vault.mountedPath(); }, 60000)) << "the vault stayed mounted";
        SecureMode::shared().setWiring({});
        KeychainStore::setShared(previousKeychain);
    }

    test::SecretServiceDaemon& keyring = test::SecretServiceDaemon::shared();
    // Members are built in this order and destroyed in reverse: the folder and the environment
    // come before the keychain, settings and vault that are made under them.
    test::TempDir dir;
    // The program started beside this process sees the same folders (programEnvironment).
    QProcessEnvironment programEnvironment = test::programEnvironment(dir);
    test::ScopedEnv env{"XDG_DATA_HOME", dir.file(QStringLiteral("data"))};
    test::ScopedEnv configEnv{"XDG_CONFIG_HOME", dir.file(QStringLiteral("config"))};
    test::ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", dir.file(QStringLiteral("runtime"))};
    std::unique_ptr<KeychainStore> systemKeychain = makeSecretServiceKeychain();
    KeychainStore* previousKeychain = nullptr;
    UserDefaults defaults{dir.file(QStringLiteral("config/Olvex Varnel/defaults.json"))};
    SecureVault vault{defaults, SecureVaultTools{}};
};

TEST_F(SecureSessionBesideAStartTest, APrepareRunStartedBesideTheSessionLeavesItsFilesAndVault)
{
    SecureModeWiring wiring;
    // Answers at once with success and no message, so entering needs no prompt.
    wiring.authenticate = [](const QString&, std::function<void(bool, QString)> answered) { answered(true, {}); };
    wiring.unlockVault = [this](std::function<void(std::optional<QString>, std::optional<QString>)> unlocked) {
        // The path and the notice are read inside the completion, when the unlock has ended, not
        // when it is requested.
        vault.unlock([this, unlocked = std::move(unlocked)] { unlocked(vault.mountedPath(), vault.unlockNotice()); });
    };
    wiring.lockVault = [this](SecureModeWiring::Done done) { vault.lock(std::move(done)); };
    wiring.lockVaultNow = [this] { vault.lockNow(); };
    SecureMode& mode = SecureMode::shared();
    mode.setWiring(std::move(wiring));
    QDir().mkpath(dir.file(QStringLiteral("Disk")));
    vault.chooseHostDisk(dir.file(QStringLiteral("Disk")));

    mode.enter();
    // Entering finishes through callbacks, so the path is awaited; on a timeout the vault's status
    // is printed.
    ASSERT_TRUE(test::waitFor([&] { return mode.vaultPath().has_value(); }, 120000)) << vault.status().value_or(QString()).toStdString();
    const QString mount = *mode.vaultPath();
    const QString inVault = dir.write(QStringLiteral("song.opus"), "song");
    QString moved;
    // A failed move gives no path, leaves `moved` empty and so ends in the timeout below.
    vault.moveIn(inVault, [&](std::optional<QString> path, QString) { moved = path.value_or(QString()); });
    ASSERT_TRUE(test::waitFor([&] { return !moved.isEmpty(); }, 60000));
    // A decoded copy of the vault's song, listed (and sealed) as the session's.
    const QString work = PrivateWorkFolder::path();
    // With an empty folder the copy's path would become "/song.caf", at the root of the file
    // system.
    ASSERT_FALSE(work.isEmpty());
    const QString decoded = work + QStringLiteral("/song.caf");
    {
        QFile file(decoded);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("caff");
    }
    SecureModeState::shared().insertSessionArtifact(decoded);
    const QString sealedList = sealedEntryPath(QString::fromLatin1(kSealedSessionArtifactsEntry));
    // Proves the list exists before the start; otherwise its check at the end would say nothing
    // about the recovery.
    ASSERT_TRUE(QFileInfo::exists(sealedList));

    {
        LegalAcceptanceModel legal(defaults);
        ASSERT_TRUE(legal.record(LegalAcceptance::Action::AcceptAndContinue, true, true));
    }
    QDir().mkpath(dir.file(QStringLiteral("empty")));
    QProcess program;
    program.setProcessEnvironment(programEnvironment);
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(VARNEL_EXECUTABLE), {QStringLiteral("-prepare"), dir.file(QStringLiteral("empty"))});
    ASSERT_TRUE(program.waitForStarted(60000));
    QByteArray out;
    // The program's start (its crash recovery among it) is over once it reports the empty folder.
    const bool reported = QTest::qWaitFor(
        [&] {
            // Each read drains the pipe, so output is collected and a line split between two reads
            // is still found.
            out += program.readAllStandardOutput();
            return out.contains("VARNEL-PREPARE finished\n") || program.state() == QProcess::NotRunning;
        },
        120000);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(60000));
    ASSERT_TRUE(reported) << out.toStdString() << program.readAllStandardError().toStdString();
    // The wait also succeeds when the program ends early, so the finished line is checked
    // separately.
    ASSERT_TRUE(out.contains("VARNEL-PREPARE finished\n")) << out.toStdString() << program.readAllStandardError().toStdString();

    // Asks the mount table, not the vault object, since it was another process that might have
    // detached the mount.
    EXPECT_TRUE(MountTable::isMountPoint(mount)) << "the live session's vault was detached";
    EXPECT_EQ(test::readFile(moved), QByteArray("song"));
    EXPECT_TRUE(QFileInfo::exists(decoded)) << "the live session's decoded copy was deleted";
    EXPECT_TRUE(QFileInfo::exists(sealedList)) << "the live session's list was deleted";
    EXPECT_TRUE(mode.isActive());
}

} // namespace
} // namespace varnel
