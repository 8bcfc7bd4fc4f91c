/*
 * Runs RadioPlayer in Secure Mode against a sealed station list on disk whose key lives in an
 * in-memory keychain. SetUp makes that keychain the shared one before it builds the radio, and the
 * tests then alternate edits with reloadStations(true) to see what reached the disk. Problems the
 * store reports are collected in told.
 */
#include "collections/PrivateStationStore.h"
#include "collections/RadioPlayer.h"

#include "platform/InMemoryKeychain.h"
#include "platform/UserDefaults.h"
#include "platform/media/TestStreamPlayer.h"
#include "playback/NowPlayingHub.h"
#include "secure/SealedStore.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

const RadioStation kJazz{"http://a.example/jazz.mp3", "Jazz", "http://a.example/jazz.mp3", false};
const RadioStation kTalk{"http://c.example/talk", "Talk", "http://c.example/talk", false};

// The radio over Secure Mode's sealed station list, with the keyring in memory.
class SealedPrivateStationsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The shared keychain is global, so the earlier one is put back in TearDown; otherwise it
        // would go on pointing at a destroyed fixture member.
        previousKeychain = &KeychainStore::shared();
        KeychainStore::setShared(&keychain);
        RadioPlayer::Services services;
        services.makePlayer = [] { return std::make_unique<media::TestStreamPlayer>(); };
        services.defaults = &defaults;
        services.appSupportFolder = dir.file(QStringLiteral("support"));
        services.privateStations = &store;
        services.secureActive = [] { return true; };
        services.hub = [this] { return &hub; };
        radio = std::make_unique<RadioPlayer>(std::move(services));
    }
    void TearDown() override { KeychainStore::setShared(previousKeychain); }

    QStringList names() const
    {
        QStringList list;
        for (const RadioStation& station : radio->stations())
            list << station.name;
        return list;
    }
    QString sealedFile() const { return sealedEntryPath(QStringLiteral("online-stations")); }

    test::TempDir dir;
    test::ScopedEnv env{"XDG_DATA_HOME", dir.file(QStringLiteral("data"))};
    InMemoryKeychain keychain;
    KeychainStore* previousKeychain = nullptr;
    UserDefaults defaults{dir.file(QStringLiteral("defaults.json"))};
    QStringList told;
    SealedPrivateStationStore store{[this](const QString& reason) { told << reason; }};
    IdleTransportSource local;
    IdleTransportSource idleRadio;
    IdleTransportSource video;
    NowPlayingHub hub{&local, &idleRadio, &video};
    // Declared last so that it is destroyed first, while the store, defaults and hub it was given
    // pointers to still exist.
    std::unique_ptr<RadioPlayer> radio;
};

TEST_F(SealedPrivateStationsTest, AListWhoseKeyTheKeyringWithholdsIsLeftAsItIsForTheSession)
{
    radio->reloadStations(true);
    radio->addStations({kJazz});
    const QByteArray sealedBefore = test::readFile(sealedFile());
    // The file must be 28 bytes longer than the plain encoding of the same one-station list, so a
    // missing file or one written unsealed fails here.
    ASSERT_EQ(sealedBefore.size(), encodeStations({kJazz}).size() + 28);

    keychain.setLocked(true);
    radio->reloadStations(true);
    EXPECT_TRUE(radio->stations().isEmpty());
    EXPECT_EQ(told, QStringList{"The system keyring is locked."});

    // Edits live in memory only, also once the keyring is unlocked again.
    radio->addStations({kTalk});
    keychain.setLocked(false);
    radio->toggleFavourite(kTalk.id);
    EXPECT_EQ(names(), QStringList{"Talk"});
    // Both edits, one made while locked and one after unlocking, must leave the sealed bytes
    // untouched, and neither may add a second message to told.
    EXPECT_EQ(test::readFile(sealedFile()), sealedBefore);
    EXPECT_EQ(told.size(), 1);

    // The next load opens the list as it was, and saves seal again.
    radio->reloadStations(true);
    EXPECT_EQ(names(), QStringList{"Jazz"});
    radio->addStations({kTalk});
    radio->reloadStations(true);
    EXPECT_EQ(names(), (QStringList{"Jazz", "Talk"}));
}

TEST_F(SealedPrivateStationsTest, AListNotSealedYetIsNotHeld)
{
    // No sealed file exists yet, which must not be taken for a withheld key: nothing is reported,
    // and the next edit is saved.
    radio->reloadStations(true);
    EXPECT_TRUE(told.isEmpty());
    radio->addStations({kJazz});
    radio->reloadStations(true);
    EXPECT_EQ(names(), QStringList{"Jazz"});
}

} // namespace
} // namespace varnel
