// Secure Mode over the real Secret Service: a gnome-keyring-daemon whose collection is locked
// while the mode is entered, and unlocked again before it is left.
#include "secure/SecureMode.h"

#include "collections/PrivateStationStore.h"
#include "library/SecureModeState.h"
#include "platform/KeychainStore.h"
#include "playback/PrivatePlayHistory.h"
#include "secure/SealedStore.h"
#include "secure/SecureProfile.h"
#include "support/SecretServiceDaemon.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <map>

namespace varnel {
namespace {

const RadioStation kJazz{"http://a.example/jazz.mp3", "Jazz", "http://a.example/jazz.mp3", false};
const RadioStation kTalk{"http://c.example/talk", "Talk", "http://c.example/talk", false};

// Every file of the sealed store's folder with its bytes.
std::map<QString, QByteArray> sealedFiles()
{
    // A map orders the names, so two snapshots compare equal only if names and bytes all agree.
    std::map<QString, QByteArray> files;
    const QDir folder(sealedStoreDirectory());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        files[name] = test::readFile(folder.filePath(name));
    return files;
}

class SecureModeKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here still runs TearDown. previousKeychain is then null, which tells TearDown
        // that nothing was set up and nothing needs undoing.
        if (!keyring.startError().isEmpty())
            GTEST_SKIP() << keyring.startError().toStdString();
        previousKeychain = &KeychainStore::shared();
        KeychainStore::setShared(systemKeychain.get());
        SecureModeWiring wiring;
        // The answer comes inside the call, so the tests can check isActive() right after enter()
        // without waiting.
        wiring.authenticate = [](const QString&, std::function<void(bool, QString)> answered) { answered(true, {}); };
        wiring.reloadStations = [this](bool secure) { privateStations = secure ? stations.load() : std::nullopt; };
        wiring.unlockVault = [](std::function<void(std::optional<QString>, std::optional<QString>)> unlocked) {
            unlocked(std::nullopt, std::nullopt);
        };
        mode.setWiring(std::move(wiring));
    }

    void TearDown() override
    {
        if (!previousKeychain)
            return;
        mode.exit();
        QCoreApplication::processEvents();
        test::waitFor([&] { return !mode.isScanning(); }); // the rescans
        QCoreApplication::processEvents();
        // The callbacks capture the fixture but mode outlives it, so the wiring is cleared, and
        // only after exit() and the rescans are over, as they may still use it.
        mode.setWiring({});
        mode.setLastError(std::nullopt);
        // Session artifacts and play history are shared by the process too, so they are emptied to
        // keep one test's plays out of the next.
        SecureModeState::shared().takeSessionArtifacts();
        PrivatePlayHistory::shared().replace({});
        KeychainStore::setShared(previousKeychain);
    }

    QString keyText() const { return systemKeychain->read(QString::fromLatin1(KeychainStore::kSecureProfileKeyAccount)).value; }

    test::SecretServiceDaemon& keyring = test::SecretServiceDaemon::shared();
    test::TempDir dir;
    test::ScopedEnv env{"XDG_DATA_HOME", dir.file(QStringLiteral("data"))};
    std::unique_ptr<KeychainStore> systemKeychain = makeSecretServiceKeychain();
    KeychainStore* previousKeychain = nullptr;
    SecureMode& mode = SecureMode::shared();
    // The store passes mode the reason when its station list can't be opened.
    SealedPrivateStationStore stations{[this](const QString& reason) { mode.reportUnopenedPrivateData(reason); }};
    std::optional<QList<RadioStation>> privateStations;
};

TEST_F(SecureModeKeyringTest, ALockedKeyringLeavesEverySealedFileAndTheKeyAsTheyWere)
{
    // A first session seals a private history, a folder and a station list.
    mode.enter();
    ASSERT_TRUE(mode.isActive());
    mode.addFolders({dir.file(QStringLiteral("private"))});
    mode.recordPlay(QStringLiteral("/private/old.mp3"), PlayHistoryEntry::Kind::Music);
    stations.save({kJazz});
    mode.exit();
    QCoreApplication::processEvents();
    const std::map<QString, QByteArray> before = sealedFiles();
    // Folders and history share profile.bin, and the station list has its own file, so three
    // changes leave two files.
    ASSERT_EQ(before.size(), 2u); // profile.bin, online-stations.bin
    const QString keyBefore = keyText();
    ASSERT_EQ(keyBefore.size(), 44);

    // The desktop locks the keyring; the unlock prompt of every read ends dismissed.
    ASSERT_TRUE(keyring.lockDefaultCollection());
    // Entering still succeeds without the key; the mode runs empty and lastError() carries the
    // reason.
    mode.enter();
    ASSERT_TRUE(mode.isActive());
    EXPECT_TRUE(mode.folders().isEmpty());
    EXPECT_FALSE(privateStations);
    EXPECT_EQ(mode.lastError(), QStringLiteral("Secure Mode's private data couldn't be opened: The system keyring is locked. "
                                               "It is left untouched; changes made in this session aren't saved."));
    // Both are tried while locked, since the history and the stations are sealed into separate
    // files.
    mode.recordPlay(QStringLiteral("/private/new.mp3"), PlayHistoryEntry::Kind::Music);
    stations.save({kTalk});

    // Unlocked again before the session ends: still nothing of this session is sealed.
    ASSERT_TRUE(keyring.unlockDefaultCollection());
    // The keyring would take a save now, but this session started without the old data. Sealing
    // its short history or list would replace what was never read, so the session stays unsaved
    // until it ends.
    mode.recordPlay(QStringLiteral("/private/newer.mp3"), PlayHistoryEntry::Kind::Music);
    stations.save({kTalk, kJazz});
    mode.exit();
    QCoreApplication::processEvents();
    // Comparing bytes shows that nothing was rewritten at all: sealing the same content again
    // would use a fresh nonce and so change the file.
    EXPECT_EQ(sealedFiles(), before);
    EXPECT_EQ(keyText(), keyBefore);

    // The next session opens everything as it was.
    mode.enter();
    EXPECT_EQ(mode.lastError(), std::nullopt);
    EXPECT_EQ(mode.folders(), QStringList{dir.file(QStringLiteral("private"))});
    // One entry, old.mp3: neither new.mp3, played while locked, nor newer.mp3, played after the
    // unlock, was carried over.
    ASSERT_EQ(mode.history().entries.size(), 1u);
    EXPECT_EQ(mode.history().entries[0].trackID, QStringLiteral("/private/old.mp3"));
    ASSERT_TRUE(privateStations);
    ASSERT_EQ(privateStations->size(), 1);
    EXPECT_EQ(privateStations->at(0).name, QStringLiteral("Jazz"));
}

} // namespace
} // namespace varnel
