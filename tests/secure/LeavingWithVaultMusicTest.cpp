// Leaving Secure Mode with files of the vault in the music player's queue, over the real player
// and its real settings file: nothing the player saves afterwards names the vault. The vault is
// a plain folder at its mount point here: what counts is its path.
#include "secure/SecureMode.h"

#include "PlayerFixture.h"
#include "library/SecureModeState.h"
#include "platform/InMemoryKeychain.h"
#include "playback/PlaybackDefaultsKeys.h"
#include "playback/PrivatePlayHistory.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace varnel {
namespace {

namespace keys = defaults_keys;

class LeavingWithVaultMusicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousKeychain = &KeychainStore::shared();
        KeychainStore::setShared(&keychain);
        for (const Track* song : {&librarySong, &privateSong, &vaultSong, &otherVaultSong})
            ASSERT_TRUE(QDir().mkpath(QFileInfo(song->id).absolutePath()));
        ASSERT_FALSE(test::makeTone(librarySong.id, 3).isEmpty());
        ASSERT_FALSE(test::makeTone(privateSong.id, 3).isEmpty());
        ASSERT_FALSE(test::makeTone(vaultSong.id, 3).isEmpty());
        ASSERT_FALSE(test::makeTone(otherVaultSong.id, 3).isEmpty());

        // What the application wires between the mode and the player.
        SecureModeWiring wiring;
        wiring.authenticate = [](const QString&, std::function<void(bool, QString)> answered) { answered(true, {}); };
        wiring.hasMusicQueueItem = [this] { return player().currentTrack().has_value(); };
        wiring.stopMusic = [this] {
            player().rememberResumePosition();
            player().stop();
            player().updateNowPlayingInfo();
        };
        wiring.musicPath = [this]() -> std::optional<QString> {
            const std::optional<Track> track = player().currentTrack();
            return track ? std::optional(track->id) : std::nullopt;
        };
        wiring.musicQueuePaths = [this] {
            QStringList paths;
            for (const Track& track : player().queue().items)
                paths << track.id;
            return paths;
        };
        wiring.forgetMusic = [this](const SecureModeWiring::PathMatch& matches) { player().forgetTracks(matches); };
        wiring.unlockVault = [this](std::function<void(std::optional<QString>, std::optional<QString>)> unlocked) {
            unlocked(mountedAt, std::nullopt);
        };
        mode.setWiring(std::move(wiring));
    }

    void TearDown() override
    {
        mode.exit();
        test::waitFor([&] { return !mode.isActive(); });
        QCoreApplication::processEvents();
        test::waitFor([&] { return !mode.isScanning(); }); // the rescans
        QCoreApplication::processEvents();
        mode.setWiring({});
        SecureModeState::shared().takeSessionArtifacts();
        PrivatePlayHistory::shared().replace({});
        KeychainStore::setShared(previousKeychain);
    }

    PlayerModel& player() { return harness.player(); }

    // The files under the config, data and cache folders that hold `text`.
    QStringList filesHolding(const QByteArray& text) const
    {
        QStringList found;
        for (const char* folder : {"config", "data", "cache"}) {
            QDirIterator files(dir.file(QString::fromLatin1(folder)), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                    found << file.fileName();
            }
        }
        return found;
    }

    test::TempDir dir;
    test::ScopedEnv env{"XDG_DATA_HOME", dir.file(QStringLiteral("data"))};
    test::ScopedEnv configEnv{"XDG_CONFIG_HOME", dir.file(QStringLiteral("config"))};
    test::ScopedEnv cacheEnv{"XDG_CACHE_HOME", dir.file(QStringLiteral("cache"))};
    test::ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", dir.file(QStringLiteral("runtime"))};
    const QString vault = dir.file(QStringLiteral("runtime/olvex-varnel/Secure Vault"));
    Track librarySong = test::makeTrack(dir.file(QStringLiteral("Music/library song.wav")), QStringLiteral("Library"));
    Track privateSong = test::makeTrack(dir.file(QStringLiteral("Private/folder song.wav")), QStringLiteral("Private"));
    Track vaultSong = test::makeTrack(vault + QStringLiteral("/private song.wav"), QStringLiteral("Vault"));
    Track otherVaultSong = test::makeTrack(vault + QStringLiteral("/Trip/second private song.wav"), QStringLiteral("Vault 2"));
    // Where the unlock says the vault is mounted.
    QString mountedAt = vault;
    test::PlayerHarness harness{dir.file(QStringLiteral("config/Olvex Varnel")), {librarySong}};
    SecureMode& mode = SecureMode::shared();
    InMemoryKeychain keychain;
    KeychainStore* previousKeychain = nullptr;
};

TEST_F(LeavingWithVaultMusicTest, NoPathOfTheVaultIsSavedByThePlayerAfterLeaving)
{
    struct Case {
        const char* name;
        std::vector<Track> queue;
        qint64 playing;
        // What leaving leaves in the queue (and so what quitting saves), and whether its current
        // item still plays.
        std::vector<QString> left;
        bool stillPlays;
    };
    const std::vector<Case> cases{
        {"a vault song plays alone", {vaultSong}, 0, {}, false},
        {"a vault song plays, a library song follows", {vaultSong, otherVaultSong, librarySong}, 0, {librarySong.id}, false},
        // Playback of the private folders goes on after leaving.
        {"a private folder's song plays between vault songs", {vaultSong, privateSong, otherVaultSong}, 1, {privateSong.id}, true},
    };
    const QString queueKey = QString::fromLatin1(keys::kLastQueueIDs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An older run left the vault's song as the saved queue: nothing of it is restored, so
        // entering saves nothing over it.
        harness.defaults.setStringList(queueKey, {vaultSong.id});
        harness.defaults.setString(QString::fromLatin1(keys::kLastTrackID), vaultSong.id);
        harness.defaults.setDouble(QString::fromLatin1(keys::kLastPosition), 2);
        harness.start();

        mode.enter();
        ASSERT_TRUE(mode.isActive());
        ASSERT_TRUE(test::waitFor([&] { return mode.vaultPath().has_value(); }));
        ASSERT_EQ(mode.vaultPath(), vault);
        player().play(c.queue, c.playing);
        harness.render(0.5);
        ASSERT_EQ(player().state(), PlaybackState::Playing);

        mode.exit();
        // Which files are the vault's is asked off the main thread; the leave goes on with the answer.
        ASSERT_TRUE(test::waitFor([&] { return !mode.isActive(); }));
        QCoreApplication::processEvents();
        QStringList left;
        for (const Track& track : player().queue().items)
            left << track.id;
        const QStringList expected(c.left.begin(), c.left.end());
        EXPECT_EQ(left, expected);
        EXPECT_EQ(player().state() == PlaybackState::Playing, c.stillPlays);

        // The ticker's saves and the quit's.
        player().tick();
        player().rememberResumePosition();
        harness.destroyPlayer();
        EXPECT_EQ(filesHolding(QFile::encodeName(vault)), QStringList());
        EXPECT_EQ(filesHolding("private song"), QStringList());
        EXPECT_EQ(harness.defaults.stringList(queueKey), expected);
    }
}

// The vault's songs spelled otherwise than its mount path: the mount reached through a doubled
// slash (XDG_RUNTIME_DIR ending in "/") while the rescan lists its songs with one, and songs
// queued from a private folder that is a link to the vault. Leaving stops them and takes them
// out of the queue, and neither the leave nor the quit saves them.
TEST_F(LeavingWithVaultMusicTest, AVaultSongSpelledAnotherWayGoesAllTheSame)
{
    const QString link = dir.file(QStringLiteral("Private link to the vault"));
    ASSERT_TRUE(QFile::link(vault, link));
    struct Case {
        const char* name;
        QString mount;
        QString songsFolder;       // the vault as the queued songs spell it
        QStringList privateFolders;
    };
    const Case cases[] = {
        {"mounted through a doubled slash", dir.file(QStringLiteral("runtime")) + QStringLiteral("//olvex-varnel/Secure Vault"), vault, {}},
        {"queued from a private folder linked to the vault", vault, link, {link}},
        {"both", dir.file(QStringLiteral("runtime")) + QStringLiteral("//olvex-varnel/Secure Vault"), link, {link}},
    };
    const QString queueKey = QString::fromLatin1(keys::kLastQueueIDs);
    const QString trackKey = QString::fromLatin1(keys::kLastTrackID);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Track first = test::makeTrack(c.songsFolder + QStringLiteral("/private song.wav"), QStringLiteral("Vault"));
        const Track second = test::makeTrack(c.songsFolder + QStringLiteral("/Trip/second private song.wav"), QStringLiteral("Vault 2"));
        mountedAt = c.mount;
        harness.start();
        mode.enter();
        ASSERT_TRUE(mode.isActive());
        ASSERT_TRUE(test::waitFor([&] { return mode.vaultPath().has_value(); }));
        ASSERT_EQ(mode.vaultPath(), c.mount);
        if (!c.privateFolders.isEmpty())
            mode.addFolders(c.privateFolders);
        player().play({first, librarySong, second}, 0);
        harness.render(0.5);
        ASSERT_EQ(player().state(), PlaybackState::Playing);
        // A save while the mode is on names nothing of it either.
        player().tick();

        mode.exit();
        // Which files are the vault's is asked off the main thread; the leave goes on with the answer.
        ASSERT_TRUE(test::waitFor([&] { return !mode.isActive(); }));
        QCoreApplication::processEvents();
        QStringList left;
        for (const Track& track : player().queue().items)
            left << track.id;
        EXPECT_EQ(left, QStringList{librarySong.id});
        EXPECT_NE(player().state(), PlaybackState::Playing) << "the vault's song still plays after leaving";

        player().tick();
        player().rememberResumePosition();
        harness.destroyPlayer();
        EXPECT_EQ(filesHolding("private song"), QStringList());
        EXPECT_EQ(filesHolding("Private link"), QStringList());
        EXPECT_FALSE(harness.defaults.stringList(queueKey).join(u'|').contains(QStringLiteral("private song")));
        EXPECT_FALSE(harness.defaults.string(trackKey).contains(QStringLiteral("private song")));
        test::waitFor([&] { return !mode.isScanning(); }); // the private folder's rescan
        QCoreApplication::processEvents();
    }
}

} // namespace
} // namespace varnel
