/*
 * Drives the process-wide SecureMode through entering, leaving, quitting, crash recovery, rescans
 * and play recording, with fakes behind its wiring that append to one log. The fakes for the
 * password and the vault unlock don't answer by themselves: they park the callback, and a test
 * fires it when it wants, so it can look at the state between two steps. Work done off the main
 * thread is awaited with test::waitFor, and posted work is run with processEvents(). As the mode,
 * its state and the history are singletons, the fixture resets them after each test.
 */
#include "secure/SecureMode.h"

#include "library/SecureModeState.h"
#include "platform/InMemoryKeychain.h"
#include "playback/PrivatePlayHistory.h"
#include "secure/SealedStore.h"
#include "secure/SecureEntryAction.h"
#include "secure/SecureProfile.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace varnel {
namespace {

using Kind = PlayHistoryEntry::Kind;
using Unlocked = std::function<void(std::optional<QString>, std::optional<QString>)>;

// Secure Mode over fakes of everything it calls; `log` lists the calls in order.
class SecureModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousKeychain = &KeychainStore::shared();
        KeychainStore::setShared(&keychain);
        SecureModeWiring wiring;
        // Parks the answer instead of giving it, so the entry stands still until a test fires
        // pendingAuthentication.
        wiring.authenticate = [this](const QString& reason, std::function<void(bool, QString)> answered) {
            log << QStringLiteral("authenticate: ") + reason;
            pendingAuthentication = std::move(answered);
        };
        wiring.isVideoLoaded = [this] { return videoLoaded; };
        wiring.hasMusicQueueItem = [this] { return musicHasItem; };
        // isActive() is read at the moment of the call, so the line tells on which side of the
        // switch the stop ran: 0 while entering, 1 while leaving.
        wiring.stopVideo = [this] { log << QStringLiteral("stop video, active %1").arg(mode.isActive()); };
        wiring.stopMusic = [this] { log << QStringLiteral("stop music, active %1").arg(mode.isActive()); };
        wiring.claimHubNone = [this] { log << QStringLiteral("hub none, active %1").arg(mode.isActive()); };
        wiring.musicPath = [this] { return musicPath; };
        wiring.videoPath = [this] { return videoPath; };
        wiring.forgetMusic = [this](const SecureModeWiring::PathMatch& matches) {
            log << QStringLiteral("forget music, the playing one %1").arg(matches(musicPath.value_or(QString())));
        };
        wiring.reloadStations = [this](bool secure) { log << QStringLiteral("stations secure %1").arg(secure); };
        // Answers within the call, so a step chained directly to done runs before this fake
        // returns.
        wiring.stopConversions = [this](const QStringList& roots, std::function<void()> done) {
            log << QStringLiteral("stop conversions ") + roots.join(QLatin1Char(','));
            done();
        };
        wiring.clearThumbnails = [this] { log << QStringLiteral("clear thumbnails"); };
        wiring.closePrivateDocument = [this] { log << QStringLiteral("close private document"); };
        wiring.unlockVault = [this](Unlocked unlocked) {
            log << QStringLiteral("unlock vault");
            pendingUnlock = std::move(unlocked);
        };
        wiring.lockVault = [this](SecureModeWiring::Done done) {
            log << QStringLiteral("lock vault");
            done();
        };
        wiring.lockVaultNow = [this] { log << QStringLiteral("lock vault now"); };
        mode.setWiring(std::move(wiring));
        // The state outlives the fixture; without a context object that dies with the test, the
        // lambda would later write to a destroyed log.
        QObject::connect(&state, &SecureModeState::willClose, &listener,
                         [this](const QStringList& roots) { log << QStringLiteral("will close ") + roots.join(QLatin1Char(',')); });
        QObject::connect(&state, &SecureModeState::isActiveChanged, &listener,
                         [this](bool active) { log << QStringLiteral("active %1").arg(active); });
    }

    // The order matters. The mode is left while the fakes still work, the waits and events let the
    // later steps and rescans finish, and only then is the wiring dropped, whose lambdas point
    // into this fixture. The keychain goes back last, so that whatever is sealed on the way out
    // still uses the test's own, and before that one is destroyed.
    void TearDown() override
    {
        mode.exit();
        test::waitFor([&] { return !mode.isActive(); });
        QCoreApplication::processEvents();
        test::waitFor([&] { return !mode.isScanning(); }); // the rescans
        QCoreApplication::processEvents();
        mode.setWiring({});
        mode.setLastError(std::nullopt);
        state.takeSessionArtifacts();
        PrivatePlayHistory::shared().replace({});
        KeychainStore::setShared(previousKeychain);
    }

    // Enters with the password accepted and the vault mounted at `vault` (none: it failed).
    void enterWith(std::optional<QString> vault)
    {
        // ASSERT_ macros return from the function they stand in, so this helper has to be void,
        // and a failure here ends the helper, not the calling test.
        mode.enter();
        ASSERT_TRUE(pendingAuthentication);
        // The exchange empties the member before the callback runs, so the same answer can't be
        // fired twice and a question asked during the call isn't wiped afterwards.
        std::exchange(pendingAuthentication, nullptr)(true, {});
        ASSERT_TRUE(pendingUnlock);
        // Taken before the path is moved into the callback, so the check below doesn't lean on a
        // moved-from object.
        const bool mounted = vault.has_value();
        std::exchange(pendingUnlock, nullptr)(std::move(vault), std::nullopt);
        // The vault is published once its work folder is emptied, off the main thread.
        if (mounted) {
            ASSERT_TRUE(test::waitFor([&] { return mode.vaultPath().has_value(); }));
        }
    }
    void waitForScans()
    {
        ASSERT_TRUE(test::waitFor([&] { return !mode.isScanning(); }));
    }
    // Writes the entry that SecureMode opens on entering; call it before enterWith() to start a
    // session with this content.
    void sealProfile(const SecureProfile& profile) { ASSERT_TRUE(saveSealed(profile.encode(), QStringLiteral("profile")).saved); }
    static QStringList ids(const QList<Track>& tracks)
    {
        QStringList list;
        for (const Track& track : tracks)
            list << track.id;
        return list;
    }

    SecureMode& mode = SecureMode::shared();
    SecureModeState& state = SecureModeState::shared();
    test::TempDir dir;
    test::ScopedEnv env{"XDG_DATA_HOME", dir.file(QStringLiteral("data"))};
    // Puts the runtime folder inside the temporary one, where the crash test makes the folder of a
    // left vault. Both variables are declared after dir because they need its path, and are undone
    // before it goes, members being destroyed in reverse order.
    test::ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", dir.file(QStringLiteral("runtime"))};
    InMemoryKeychain keychain;
    KeychainStore* previousKeychain = nullptr;
    QObject listener; // ends the connections with the test
    QStringList log;
    // Empty while no question is open; the fake sets it and whoever fires it empties it.
    std::function<void(bool, QString)> pendingAuthentication;
    Unlocked pendingUnlock;
    bool videoLoaded = false;
    bool musicHasItem = false;
    std::optional<QString> musicPath;
    std::optional<QString> videoPath;
};

// Covers the four combinations of the two flags: video is stopped before music when both are
// loaded, and the hub claim comes last, alone if nothing is loaded.
TEST(SecureEntryPlan, StopsWhatIsLoadedAndAlwaysClaimsTheHub)
{
    using A = SecureEntryAction;
    struct Case {
        bool video;
        bool music;
        std::vector<A> plan;
    };
    const Case cases[] = {
        {false, false, {A::claimHubNone}},
        {true, false, {A::stopVideo, A::claimHubNone}},
        {false, true, {A::stopMusic, A::claimHubNone}},
        {true, true, {A::stopVideo, A::stopMusic, A::claimHubNone}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(secureEntryPlan(c.video, c.music), c.plan) << c.video << c.music;
}

TEST_F(SecureModeTest, EnteringStopsPlaybackWhileOffThenBringsInTheProfileStationsAndVault)
{
    // Dropping the last section of the path leaves its folder: from private/a.wav, private
    // remains.
    const QString folder = dir.write(QStringLiteral("private/a.wav"), "x").section(QLatin1Char('/'), 0, -2);
    PlayHistory history;
    history.record(QStringLiteral("/p/a.mp3"), Kind::Music, QDateTime::currentDateTimeUtc());
    sealProfile({history, {folder}});
    videoLoaded = musicHasItem = true;

    mode.enter();
    mode.enter(); // an entry already runs: nothing
    ASSERT_TRUE(pendingAuthentication);
    std::exchange(pendingAuthentication, nullptr)(true, {});
    // The stops and the hub claim are logged with active 0, so they ran before the switch. The
    // single authenticate line shows that the second enter() asked nothing.
    EXPECT_EQ(log, QStringList({"authenticate: enter Secure Mode", "stop video, active 0", "stop music, active 0",
                                "hub none, active 0", "active 1", "stations secure 1", "unlock vault"}));
    // The profile is already in place while the unlock is still open; a slow vault holds back only
    // its own files.
    EXPECT_EQ(mode.folders(), QStringList{folder});
    EXPECT_EQ(mode.history(), history);
    EXPECT_FALSE(mode.vaultPath());

    const QString vault = dir.file(QStringLiteral("vault"));
    QDir().mkpath(vault);
    // What the vault tells about its unlock reaches the user.
    const QString notice = QStringLiteral("Files that aren't in the Secure Vault were found in “/run/v”.");
    std::exchange(pendingUnlock, nullptr)(vault, notice);
    ASSERT_TRUE(test::waitFor([&] { return mode.vaultPath().has_value(); }));
    // The vault comes after the profile's folders in roots().
    EXPECT_EQ(mode.roots(), QStringList({folder, vault}));
    // A notice can come with a successful unlock, so a set lastError() doesn't mean that the entry
    // failed.
    EXPECT_EQ(mode.lastError(), notice);
    // The rescan starts as the vault is published (it may have ended while the wait ran).
    EXPECT_TRUE(mode.isScanning() || !mode.tracks().isEmpty());
    waitForScans();
    // A track's id is its file path. The file holds just the letter x, so a track is listed even
    // when its content is no audio.
    EXPECT_EQ(ids(mode.tracks()), QStringList{folder + QStringLiteral("/a.wav")});
}

TEST_F(SecureModeTest, AFailedOrCancelledPasswordLeavesTheModeOffWithItsText)
{
    mode.enter();
    std::exchange(pendingAuthentication, nullptr)(false, QStringLiteral("Authentication was cancelled."));
    EXPECT_FALSE(mode.isActive());
    EXPECT_EQ(mode.lastError(), QStringLiteral("Authentication was cancelled."));
    // The entry plan claims the hub whatever is loaded, so the missing hub line shows that no part
    // of the plan ran.
    EXPECT_EQ(log, QStringList{"authenticate: enter Secure Mode"});

    // The next try runs, and its success clears the text.
    enterWith(std::nullopt);
    EXPECT_TRUE(mode.isActive());
    EXPECT_EQ(mode.lastError(), std::nullopt);
}

// Music plays from inside the vault and video from "Secure Vault 2" beside it. The vault's path is
// a plain string prefix of both, so a comparison that ignores the path boundary would stop the
// video too.
TEST_F(SecureModeTest, LeavingRunsItsStepsInOrderAndStopsOnlyVaultPlayback)
{
    const QString vault = dir.file(QStringLiteral("Secure Vault"));
    // The vault's work folder holds what a killed session made from vault files; the unlock
    // empties it, and leaves the vault's own files.
    const QString work = vault + QStringLiteral("/.Olvex Varnel Session Copies");
    const QString killed = dir.write(QStringLiteral("Secure Vault/.Olvex Varnel Session Copies/DecodeCache/left.caf"), "pcm");
    const QString own = dir.write(QStringLiteral("Secure Vault/notes.txt"), "mine");
    enterWith(vault);
    // enterWith() returns once vaultPath() is set, which comes after the emptying, so this needs
    // no wait of its own.
    EXPECT_FALSE(QFile::exists(work)) << killed.toStdString();
    EXPECT_TRUE(QFile::exists(own));
    // Made-up paths: they are taken as given and come back in the log and in the sealed profile.
    mode.addFolders({QStringLiteral("/p/one"), QStringLiteral("/p/two")});
    const QString decoded = dir.write(QStringLiteral("decoded.wav"), "pcm");
    state.insertSessionArtifact(decoded);
    // What was made from vault files lies in the vault's work folder, listed or not (a frame the
    // editor was making): the vault's lock empties it off the main thread (the vault may not
    // answer), so leaving doesn't touch it here, where the lock is a fake.
    const QString frame = dir.write(QStringLiteral("Secure Vault/.Olvex Varnel Session Copies/varnel-thumb-A.jpg"), "jpg");
    const QString vaultDecode = dir.write(QStringLiteral("Secure Vault/.Olvex Varnel Session Copies/DecodeCache/b.caf"), "pcm");
    // The doubled slash names the same file as vaultDecode. If the spelling kept it from being
    // recognised as the vault's, leaving would delete it here, as it does decoded.
    state.insertSessionArtifact(vault + QStringLiteral("//.Olvex Varnel Session Copies/DecodeCache/b.caf"));
    mode.recordPlay(QStringLiteral("/p/one/a.mp3"), Kind::Music);
    musicPath = vault + QStringLiteral("/song.mp3");
    videoPath = dir.file(QStringLiteral("Secure Vault 2/film.mp4")); // beside the vault, not in it
    log.clear();

    // Qt calls slots in the order they were connected, so this line lands right behind the
    // fixture's "will close" line. It records whether a sealed profile exists by the time the
    // close is announced.
    QObject::connect(&state, &SecureModeState::willClose, &listener, [&] {
        log << QStringLiteral("sealed before: %1").arg(loadSealed(QStringLiteral("profile")).has_value());
    });
    mode.exit();
    // The video beside the vault is resolved off the main thread; the leave goes on with the answer.
    ASSERT_TRUE(test::waitFor([&] { return !mode.isActive(); }));
    EXPECT_TRUE(mode.history().entries.empty());
    EXPECT_TRUE(mode.folders().isEmpty());
    EXPECT_TRUE(mode.tracks().isEmpty());
    EXPECT_FALSE(mode.vaultPath());
    EXPECT_FALSE(QFile::exists(decoded));
    EXPECT_TRUE(QFile::exists(frame));
    EXPECT_TRUE(QFile::exists(vaultDecode));
    EXPECT_TRUE(QFile::exists(own));
    EXPECT_FALSE(QFile::exists(sealedEntryPath(QStringLiteral("session-artifacts")))) << "a clean end leaves no list";
    QCoreApplication::processEvents(); // the conversions and the lock follow once exit has returned

    const QString roots = QStringLiteral("/p/one,/p/two,") + vault;
    // No "stop video" line: the film beside the vault isn't touched. The stop and the forgetting
    // run while the mode is still on, the clearing once it is off, and the lock comes after the
    // conversions, which could still have vault files open.
    EXPECT_EQ(log, QStringList({"will close " + roots, "sealed before: 1", "stop music, active 1",
                                "forget music, the playing one 1", "active 0",
                                "stations secure 0", "clear thumbnails", "close private document",
                                "stop conversions " + roots, "lock vault"}));
    // Memory was emptied above, while the sealed copy keeps the folders and the play for the next
    // entry. The vault isn't among the sealed folders.
    const auto profile = SecureProfile::decode(*loadSealed(QStringLiteral("profile")));
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->folderPaths, QStringList({"/p/one", "/p/two"}));
    ASSERT_EQ(profile->history.entries.size(), 1u);

    log.clear();
    mode.exit();
    EXPECT_TRUE(log.isEmpty()) << "leaving while off does nothing";
}

TEST_F(SecureModeTest, ALeaveDuringTheUnlockLocksTheLateMountAndSkipsTheRest)
{
    mode.enter();
    std::exchange(pendingAuthentication, nullptr)(true, {});
    // Holding the callback here plays a vault that answers only after the user has left.
    Unlocked unlocked = std::exchange(pendingUnlock, nullptr);
    mode.exit();
    QCoreApplication::processEvents();
    // Drops what the leave itself logged, so a "lock vault" below can only come from the late
    // answer.
    log.clear();

    // The answer brings a mounted path, so the vault has to be locked again; it is neither
    // published nor scanned.
    unlocked(dir.file(QStringLiteral("Secure Vault")), std::nullopt);
    EXPECT_EQ(log, QStringList{"lock vault"});
    EXPECT_FALSE(mode.vaultPath());
    EXPECT_FALSE(mode.isScanning());

    // A new entry runs again.
    enterWith(std::nullopt);
    EXPECT_TRUE(mode.isActive());
}

TEST_F(SecureModeTest, QuittingSealsDeletesStopsAndDetachesBeforeReturning)
{
    enterWith(QStringLiteral("/run/v"));
    const QString decoded = dir.write(QStringLiteral("decoded.wav"), "pcm");
    state.insertSessionArtifact(decoded);
    mode.recordPlay(QStringLiteral("/v/a.mp3"), Kind::Music);
    musicPath = QStringLiteral("/run/v/song.mp3");
    videoPath = QStringLiteral("/p/film.mp4");
    log.clear();

    // The work has to be done when this returns, so no wait and no processEvents() stand before
    // the checks. Unlike a leave, quitting announces no close and doesn't switch the mode off, and
    // it locks through lockVaultNow.
    mode.prepareForQuit();
    // Nothing holds a vault file open when the vault detaches.
    EXPECT_EQ(log, QStringList({"stop music, active 1", "close private document", "stop conversions /run/v", "lock vault now"}));
    EXPECT_FALSE(QFile::exists(decoded));
    EXPECT_EQ(SecureProfile::decode(*loadSealed(QStringLiteral("profile")))->history.entries.size(), 1u);
    EXPECT_FALSE(QFile::exists(sealedEntryPath(QStringLiteral("session-artifacts"))));
}

TEST_F(SecureModeTest, AStartAfterACrashDeletesTheListedFilesAndDetachesALeftMount)
{
    // What a session whose process died left: its files, their sealed list and the folder its
    // vault was mounted in. Its locks went with the process.
    const QString decoded = dir.write(QStringLiteral("decoded.wav"), "pcm");
    const QString prepared = dir.write(QStringLiteral("prepared.mp4"), "mp4");
    // The list is a JSON array of paths, sealed under its own entry name beside the profile.
    ASSERT_TRUE(saveSealed(QJsonDocument(QJsonArray{decoded, prepared}).toJson(QJsonDocument::Compact), QStringLiteral("session-artifacts")).saved);
    // A plain folder plays the left mount; nothing is mounted in it.
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("runtime/olvex-varnel/Secure Vault"))));

    // The mode isn't entered for this: the log shows no password question, only the lock.
    mode.recoverAfterCrash();
    EXPECT_FALSE(QFile::exists(decoded));
    EXPECT_FALSE(QFile::exists(prepared));
    EXPECT_EQ(log, QStringList{"lock vault now"});
    EXPECT_FALSE(QFile::exists(sealedEntryPath(QStringLiteral("session-artifacts"))));
}

// A start beside a live session (this process's own here; another process's in the app's tests)
// leaves its files, their list and its vault alone; once the session has ended cleanly there is
// nothing left to recover.
TEST_F(SecureModeTest, AStartBesideALiveSessionLeavesItsFilesAndVault)
{
    // The vault lies at the very path where the crash test leaves its mount, so it is the live
    // session that has to keep recovery away from it.
    enterWith(dir.file(QStringLiteral("runtime/olvex-varnel/Secure Vault")));
    const QString decoded = dir.write(QStringLiteral("decoded.wav"), "pcm");
    state.insertSessionArtifact(decoded);
    log.clear();

    mode.recoverAfterCrash();
    EXPECT_TRUE(QFile::exists(decoded));
    EXPECT_TRUE(QFile::exists(sealedEntryPath(QStringLiteral("session-artifacts"))));
    EXPECT_EQ(log, QStringList());

    mode.exit();
    // Waits for the lock and not for isActive(), since the lock follows only after exit() has
    // returned.
    ASSERT_TRUE(test::waitFor([&] { return log.contains(QStringLiteral("lock vault")); }));
    log.clear();
    mode.recoverAfterCrash();
    EXPECT_EQ(log, QStringList{"lock vault now"}) << "the ended session let go of its locks";
}

TEST_F(SecureModeTest, AKeyringThatFailsKeepsThePrivateWorldInMemoryAndSaysSo)
{
    enterWith(std::nullopt);
    // Fails only after the entry, so the session opens normally and the save made by recordPlay()
    // is the one that meets the error.
    keychain.setFailing(true);
    mode.recordPlay(QStringLiteral("/p/a.mp3"), Kind::Music);
    EXPECT_EQ(mode.history().entries.size(), 1u);
    EXPECT_EQ(mode.lastError(), QStringLiteral("The system keyring isn't available."));
    // Without a key nothing is written at all, so no readable copy lands on the disk instead.
    EXPECT_FALSE(QFile::exists(sealedEntryPath(QStringLiteral("profile"))));
}

// Sealing this session over a profile that couldn't be opened would lose the old content, and a
// new key would make it unreadable for good. Therefore both the file's bytes and the key are
// compared before and after.
TEST_F(SecureModeTest, AProfileWhoseKeyTheKeyringWithholdsIsNeverSavedOver)
{
    const QString keyAccount = QString::fromLatin1(KeychainStore::kSecureProfileKeyAccount);
    const QString told = QStringLiteral("Secure Mode's private data couldn't be opened: The system keyring is locked. "
                                        "It is left untouched; changes made in this session aren't saved.");
    struct Case {
        const char* name;
        std::function<void()> end; // how the session ends, after the keyring unlocked
    };
    const Case cases[] = {
        {"leaving", [&] { mode.exit(); }},
        {"quitting", [&] { mode.prepareForQuit(); }},
    };
    // Both rounds use the same singleton, so each has to end with the mode off and idle.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SecureProfile profile;
        profile.history.record(QStringLiteral("/private/old.mp3"), Kind::Music, QDateTime::currentDateTimeUtc());
        profile.folderPaths = {dir.file(QStringLiteral("private"))};
        sealProfile(profile);
        const QByteArray sealedBefore = test::readFile(sealedEntryPath(QStringLiteral("profile")));
        const QString keyBefore = keychain.read(keyAccount).value;

        keychain.setLocked(true);
        enterWith(std::nullopt);
        EXPECT_TRUE(mode.isActive());
        EXPECT_TRUE(mode.folders().isEmpty());
        EXPECT_EQ(mode.lastError(), told);

        // The session runs on in memory; nothing it changes is sealed, and the user is told once.
        mode.recordPlay(QStringLiteral("/private/new.mp3"), Kind::Music);
        mode.addFolders({dir.file(QStringLiteral("other"))});
        // Only the new play is there: the old one couldn't be read, so it isn't joined in.
        EXPECT_EQ(mode.history().entries.size(), 1u);
        EXPECT_EQ(mode.lastError(), told);
        // From here on a save would succeed and replace the old profile with this session's two
        // plays and one folder. An unlocked keyring is therefore not reason enough to save: that
        // the profile didn't open has to hold for the whole session.
        keychain.setLocked(false); // the user unlocks the keyring before the session ends
        mode.recordPlay(QStringLiteral("/private/newer.mp3"), Kind::Music);
        // exit() switches the mode off but prepareForQuit() doesn't, hence the setActive(false)
        // further down, which lets the same process enter again.
        c.end();
        QCoreApplication::processEvents();

        EXPECT_EQ(test::readFile(sealedEntryPath(QStringLiteral("profile"))), sealedBefore);
        EXPECT_EQ(keychain.read(keyAccount).value, keyBefore);

        // The next entry opens the profile as it was.
        state.setActive(false);
        enterWith(std::nullopt);
        EXPECT_EQ(mode.folders(), profile.folderPaths);
        ASSERT_EQ(mode.history().entries.size(), 1u);
        EXPECT_EQ(mode.history().entries[0].trackID, QStringLiteral("/private/old.mp3"));
        EXPECT_EQ(mode.lastError(), std::nullopt);
        mode.exit();
        QCoreApplication::processEvents();
        test::waitFor([&] { return !mode.isScanning(); }); // the rescans
        QCoreApplication::processEvents();
    }
}

// The private library -----------------------------------------------------------------------

TEST_F(SecureModeTest, RescanBuildsPrivateTracksWithTagFallbacks)
{
    const QString folder = dir.file(QStringLiteral("private"));
    QDir().mkpath(folder + QStringLiteral("/sub"));
    // A title of blanks counts as missing, so the track takes the file's base name, Song. The
    // absent artist and album get a placeholder text, while an absent genre stays empty.
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=d=1", "-metadata", "title=  ", folder + "/Song.flac"}));
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=d=2", "-metadata", "title= Tagged \n", "-metadata", "artist=Ann",
                                 "-metadata", "album=Best", "-metadata", "genre=Jazz", folder + "/sub/b.mp3"}));
    // Neither of these two may be listed: the first isn't media, the second would be but for its
    // leading dot.
    dir.write(QStringLiteral("private/notes.txt"), "not media");
    dir.write(QStringLiteral("private/.hidden.mp3"), "hidden");
    enterWith(std::nullopt);
    mode.addFolders({folder});
    // The rescan starts from the event loop. Without this, isScanning() could still be false and
    // the wait below would end before anything was scanned.
    QCoreApplication::processEvents();
    waitForScans();

    ASSERT_EQ(ids(mode.tracks()), QStringList({folder + "/Song.flac", folder + "/sub/b.mp3"}));
    const Track& song = mode.tracks()[0];
    EXPECT_EQ(song.title, QStringLiteral("Song"));
    EXPECT_EQ(song.artist, QStringLiteral("Unknown Artist"));
    EXPECT_EQ(song.album, QStringLiteral("Unknown Album"));
    EXPECT_EQ(song.genre, QString());
    EXPECT_NEAR(song.durationSeconds, 1.0, 0.1);
    const Track& tagged = mode.tracks()[1];
    // The blanks and the newline around the title in the file are trimmed.
    EXPECT_EQ(tagged.title, QStringLiteral("Tagged"));
    EXPECT_EQ(tagged.artist, QStringLiteral("Ann"));
    EXPECT_EQ(tagged.album, QStringLiteral("Best"));
    EXPECT_EQ(tagged.genre, QStringLiteral("Jazz"));
    EXPECT_EQ(tagged.rating, 0);
    EXPECT_EQ(tagged.playCount, 0);
}

TEST_F(SecureModeTest, FoldersAreAddedOnceAndRemovedAtAPathBoundary)
{
    enterWith(std::nullopt);
    // /A/B is a string prefix of /A/BC but no folder above it; a removal that compared text alone
    // would take /A/BC/x.mp3 along.
    mode.addFolders({QStringLiteral("/A/B"), QStringLiteral("/A/BC")});
    mode.addFolders({QStringLiteral("/A/B")});
    EXPECT_EQ(mode.folders(), QStringList({"/A/B", "/A/BC"}));
    // The tracks are set by hand because the folders are made up. No events run before the checks,
    // so no rescan started from the event loop replaces them.
    mode.setTracks({Track{.id = QStringLiteral("/A/B/x.mp3")}, Track{.id = QStringLiteral("/A/BC/x.mp3")}});

    mode.removeFolder(QStringLiteral("/A/B"));
    EXPECT_EQ(mode.folders(), QStringList{"/A/BC"});
    EXPECT_EQ(ids(mode.tracks()), QStringList{"/A/BC/x.mp3"});
    EXPECT_EQ(SecureProfile::decode(*loadSealed(QStringLiteral("profile")))->folderPaths, QStringList{"/A/BC"});
}

TEST_F(SecureModeTest, OnlyTheNewestRescanPublishesAndNoneAfterALeave)
{
    const QString slow = dir.write(QStringLiteral("slow/a.wav"), "x").section(QLatin1Char('/'), 0, -2);
    const QString fast = dir.write(QStringLiteral("fast/b.wav"), "x").section(QLatin1Char('/'), 0, -2);
    // Shared with the tag reader, since a rescan on another thread may outlive this scope.
    auto gate = std::make_shared<QSemaphore>();
    // Replaces the fixture's wiring. It has no unlock, so the session runs without a vault, and
    // the password is accepted within enter().
    SecureModeWiring wiring;
    wiring.readTags = [gate](const QString& path, AudioDecodeTier) {
        if (path.contains(QStringLiteral("/slow/")))
            gate->acquire();
        return TrackMetadata{};
    };
    wiring.authenticate = [](const QString&, std::function<void(bool, QString)> answered) { answered(true, {}); };
    mode.setWiring(wiring);
    mode.enter();
    mode.addFolders({slow});
    QCoreApplication::processEvents(); // the first rescan starts and waits in the slow folder
    // Leads to a second rescan while the first is blocked in its reader; the second has only fast
    // to read and finishes first.
    mode.removeFolder(slow);
    mode.addFolders({fast});
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::waitFor([&] { return mode.tracks().size() == 1; }));
    EXPECT_EQ(ids(mode.tracks()), QStringList{fast + "/b.wav"});
    // Still scanning although a result is out: the older rescan counts until it ends.
    EXPECT_TRUE(mode.isScanning());
    gate->release();
    waitForScans();
    EXPECT_EQ(ids(mode.tracks()), QStringList{fast + "/b.wav"}) << "the older rescan finished last and published nothing";

    // A leave during a rescan: it publishes nothing, and ends.
    auto held = std::make_shared<QSemaphore>();
    wiring.readTags = [held](const QString&, AudioDecodeTier) {
        held->acquire();
        return TrackMetadata{};
    };
    mode.setWiring(wiring);
    // Made before the rescan, so that its signal can't be missed.
    QSignalSpy finished(&mode, &SecureMode::rescanFinished);
    mode.rescan();
    mode.exit();
    // One permit is enough, as fast holds a single file.
    held->release();
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_TRUE(mode.tracks().isEmpty());
    EXPECT_FALSE(mode.isScanning());
}

TEST_F(SecureModeTest, LeavingOrQuittingStopsARescanAfterTheFileInHand)
{
    // Six files, so a rescan that ignored the stop would have five more to read.
    for (int index = 0; index < 6; ++index)
        dir.write(QStringLiteral("private/%1.wav").arg(index), "x");
    struct Case {
        const char* name;
        bool quit; // or leave
    };
    for (const Case& c : {Case{"leave", false}, Case{"quit", true}}) {
        // The first round's addFolders() sealed the private folder into the profile; the second
        // round would otherwise scan it on entering and spoil the count.
        QFile::remove(sealedEntryPath(QStringLiteral("profile"))); // no rescan on entering
        auto reads = std::make_shared<std::atomic<int>>(0);
        auto held = std::make_shared<QSemaphore>();
        SecureModeWiring wiring;
        wiring.authenticate = [](const QString&, std::function<void(bool, QString)> answered) { answered(true, {}); };
        wiring.readTags = [reads, held](const QString&, AudioDecodeTier) {
            ++*reads;
            held->acquire();
            return TrackMetadata{};
        };
        mode.setWiring(wiring);
        mode.enter();
        ASSERT_TRUE(mode.isActive()) << c.name;
        QSignalSpy finished(&mode, &SecureMode::rescanFinished);
        mode.addFolders({dir.file(QStringLiteral("private"))});
        // The count rises before the reader blocks, so at 1 the rescan is inside its first file.
        ASSERT_TRUE(test::waitFor([&] { return *reads == 1; })) << c.name;

        if (c.quit)
            mode.prepareForQuit();
        else
            mode.exit();
        // Permits for all six files: a rescan that went on would run through and show a higher
        // count, instead of hanging until the timeout.
        held->release(6);
        ASSERT_TRUE(finished.wait(120000)) << c.name;
        EXPECT_EQ(*reads, 1) << c.name << ": no private file is read after the stop";
        // Needed after the quit round, which leaves the mode on; after the leave round it does
        // nothing.
        mode.exit();
    }
}

TEST_F(SecureModeTest, AProfileMissingAKeyDoesNotLoad)
{
    // Proper JSON, properly sealed, but without a history. The profile is refused as a whole, so
    // /x isn't taken over either.
    ASSERT_TRUE(saveSealed(R"({"folderPaths":["/x"]})", QStringLiteral("profile")).saved);
    enterWith(std::nullopt);
    EXPECT_TRUE(mode.folders().isEmpty());
    // Both keys have to be there, but their lists may be empty.
    EXPECT_FALSE(SecureProfile::decode(R"({"history":{"entries":[]}})"));
    EXPECT_TRUE(SecureProfile::decode(R"({"history":{"entries":[]},"folderPaths":[]})"));
}

TEST_F(SecureModeTest, PlaysAreRecordedAndSealedOnlyWhileOn)
{
    // While the mode is off, a play leaves a trace neither in memory nor on the disk.
    mode.recordPlay(QStringLiteral("/p/a.mp3"), Kind::Music);
    EXPECT_TRUE(mode.history().entries.empty());
    EXPECT_FALSE(QFile::exists(sealedEntryPath(QStringLiteral("profile"))));

    enterWith(std::nullopt);
    mode.recordPlay(QStringLiteral("/p/a.mp3"), Kind::Music);
    // The position goes in through the history singleton, not through mode, and still reaches the
    // sealed copy without a call to save.
    PrivatePlayHistory::shared().updatePosition(QStringLiteral("/p/a.mp3"), 12);
    const auto sealed = SecureProfile::decode(*loadSealed(QStringLiteral("profile")));
    ASSERT_TRUE(sealed);
    ASSERT_EQ(sealed->history.entries.size(), 1u);
    EXPECT_EQ(sealed->history.entries[0].positionSeconds, 12);

    // A library track wins over a private one of the same path; unknown entries are dropped.
    mode.recordPlay(QStringLiteral("/gone.mp3"), Kind::Music);
    mode.setTracks({Track{.id = QStringLiteral("/p/a.mp3"), .title = QStringLiteral("private")}});
    const auto items = mode.historyItems({Track{.id = QStringLiteral("/p/a.mp3"), .title = QStringLiteral("library")}});
    // Two plays are recorded, but /gone.mp3 is in neither list of tracks, so one item remains.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].track.title, QStringLiteral("library"));
}

} // namespace
} // namespace varnel
