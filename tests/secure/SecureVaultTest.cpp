#include "secure/SecureVault.h"

#include "platform/InMemoryKeychain.h"
#include "platform/UserDefaults.h"
#include "secure/MountTable.h"
#include "secure/VaultMove.h"
#include "secure/VaultTool.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {
namespace {

const QString kPasswordAccount = QString::fromLatin1(KeychainStore::kSecureVaultPasswordAccount);

// A vault on a folder of the test's temporary folder, mounted under its own runtime folder.
class SecureVaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousKeychain = &KeychainStore::shared();
        KeychainStore::setShared(&keychain);
        QDir().mkpath(host);
    }
    void TearDown() override
    {
        for (const QString& point : MountTable::mountPoints()) {
            if (point.startsWith(dir.file(QStringLiteral("runtime/"))))
                QProcess::execute(QStringLiteral("fusermount3"), {"-u", "-z", point});
        }
        KeychainStore::setShared(previousKeychain);
    }

    static bool fuseWorks() { return QFileInfo::exists(QStringLiteral("/dev/fuse")) && QFileInfo::exists(QStringLiteral("/usr/bin/fusermount3")); }

    void unlock(SecureVault& vault)
    {
        bool done = false;
        vault.unlock([&] { done = true; });
        ASSERT_TRUE(test::waitFor([&] { return done; }, 120000));
    }
    // Where the vault is mounted in these tests (under the runtime folder).
    QString vaultMount() const { return dir.file(QStringLiteral("runtime/olvex-varnel/Secure Vault")); }
    // Sets the vault up on the test's disk and unlocks it; fails unless it is mounted.
    void unlockOnHost(SecureVault& vault)
    {
        vault.chooseHostDisk(host);
        unlock(vault);
        ASSERT_EQ(vault.mountedPath(), vaultMount()) << vault.status().value_or(QString()).toStdString();
    }
    void lock(SecureVault& vault)
    {
        bool done = false;
        vault.lock([&] { done = true; });
        ASSERT_TRUE(test::waitFor([&] { return done; }, 120000));
    }
    std::pair<std::optional<QString>, QString> moveIn(SecureVault& vault, const QString& path)
    {
        std::optional<std::pair<std::optional<QString>, QString>> answer;
        vault.moveIn(path, [&](std::optional<QString> moved, QString error) { answer.emplace(moved, error); });
        EXPECT_TRUE(test::waitFor([&] { return answer.has_value(); }, 120000));
        return answer.value_or(std::pair<std::optional<QString>, QString>{});
    }
    // A tool that records its arguments and standard input under `name`.log / .in.
    QString recordingTool(const QString& name, const QString& tail)
    {
        return test::writeScript(dir.path(), name,
                                 QStringLiteral("printf '%s\\n' \"$@\" >> \"%1/%2.log\"\ncat >> \"%1/%2.in\"\n").arg(dir.path(), name) + tail);
    }

    test::TempDir dir;
    test::ScopedEnv env{"XDG_RUNTIME_DIR", dir.file(QStringLiteral("runtime"))};
    QString host = dir.file(QStringLiteral("Disk"));
    UserDefaults defaults{dir.file(QStringLiteral("defaults.json"))};
    InMemoryKeychain keychain;
    KeychainStore* previousKeychain = nullptr;
};

TEST_F(SecureVaultTest, CreatesUnlocksTakesFilesInAndLocksOnGocryptfs)
{
    if (!fuseWorks())
        GTEST_SKIP() << "/dev/fuse is missing";
    SecureVault vault(defaults, SecureVaultTools{});
    vault.chooseHostDisk(host);
    QStringList statuses;
    QObject::connect(&vault, &SecureVault::changed, &vault, [&] { statuses << vault.status().value_or(QStringLiteral("-")); });

    unlock(vault);
    const QString mount = vaultMount();
    ASSERT_EQ(vault.mountedPath(), mount) << vault.status().value_or(QString()).toStdString();
    EXPECT_TRUE(MountTable::isMountPoint(mount));
    EXPECT_EQ(statuses, QStringList({"Creating the Secure Vault (250 GB, AES-256)…", "Unlocking the Secure Vault…", "-"}));
    EXPECT_TRUE(QFileInfo::exists(host + "/.varnel.vault.sparsebundle/gocryptfs.conf"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(host + "/.varnel.vault.sparsebundle").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(dir.file("runtime/olvex-varnel")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const KeychainRead password = keychain.read(kPasswordAccount);
    ASSERT_TRUE(password.found());
    EXPECT_EQ(password.value.size(), 44);

    // Names that clash get a count; the status names the file as it was called.
    for (const char* name : {"clip.mp4", "clip 2.mp4", "a.tar.gz"})
        dir.write(QStringLiteral("Secure Vault staged/") + name, "old");
    for (const char* name : {"clip.mp4", "clip 2.mp4", "a.tar.gz"})
        ASSERT_TRUE(moveIn(vault, dir.file(QStringLiteral("Secure Vault staged/") + name)).first);
    const QString clip = dir.write(QStringLiteral("clip.mp4"), "new clip");
    const QString archive = dir.write(QStringLiteral("in/a.tar.gz"), "new archive");
    dir.write(QStringLiteral("folder/inner/x.mp3"), "x");
    statuses.clear();
    EXPECT_EQ(moveIn(vault, clip).first, mount + "/clip 3.mp4");
    EXPECT_EQ(statuses.value(0), QStringLiteral("Moving “clip.mp4” into the vault…"));
    EXPECT_EQ(moveIn(vault, archive).first, mount + "/a.tar 2.gz");
    EXPECT_EQ(moveIn(vault, dir.file("folder")).first, mount + "/folder");
    EXPECT_FALSE(QFileInfo::exists(clip));
    EXPECT_FALSE(QFileInfo::exists(dir.file("folder")));
    EXPECT_EQ(test::readFile(mount + "/folder/inner/x.mp3"), QByteArray("x"));
    EXPECT_EQ(vault.status(), std::nullopt);

    // Past the size ceiling the vault is full, as an image would be.
    vault.setSizeGigabytes(0);
    EXPECT_EQ(vault.sizeGigabytes(), 1);
    const QString big = dir.file(QStringLiteral("big.bin"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(1) << 30)); // sparse: no real space used
    }
    EXPECT_EQ(moveIn(vault, big), std::make_pair(std::optional<QString>(), QStringLiteral("No space left on device")));
    EXPECT_TRUE(QFileInfo::exists(big));

    lock(vault);
    EXPECT_FALSE(MountTable::isMountPoint(mount));
    EXPECT_EQ(vault.mountedPath(), std::nullopt);
    EXPECT_EQ(vault.status(), std::nullopt);

    // The stored password opens it again, with what was moved in.
    unlock(vault);
    ASSERT_EQ(vault.mountedPath(), mount);
    EXPECT_EQ(test::readFile(mount + "/clip 3.mp4"), QByteArray("new clip"));
    EXPECT_EQ(keychain.read(kPasswordAccount).value, password.value);

    // A file held open keeps the plain detach from working: the lazy one follows.
    QFile held(mount + "/clip 3.mp4");
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    lock(vault);
    EXPECT_FALSE(MountTable::isMountPoint(mount));
    EXPECT_EQ(vault.mountedPath(), std::nullopt);
}

// gocryptfs serves the mount as a child of the program, so the mount goes when the program
// is killed, without any clean-up of its own.
// However the program ends — killed, or hung up with its terminal — the vault's server ends
// with it and takes its mount down, leaving no dead mount behind.
TEST_F(SecureVaultTest, TheProgramThatHoldsTheVaultEndingUnmountsIt)
{
    if (!fuseWorks())
        GTEST_SKIP() << "/dev/fuse is missing";
    struct Case {
        const char* name;
        bool wholeGroup; // the signal goes to the holder's process group, as a terminal's hang-up does
        int signal;
    };
    const Case cases[] = {{"the holder killed", false, SIGKILL}, {"the holder's terminal hung up", true, SIGHUP}};
    for (const Case& c : cases) {
        QProcess holder;
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A process group of its own, as a program started from a terminal has.
        holder.setChildProcessModifier([] { ::setpgid(0, 0); });
        // A new vault each time: the holder keeps its password to itself.
        const QString disk = dir.file(QString::fromLatin1(c.name));
        QDir().mkpath(disk);
        holder.start(QStringLiteral(VARNEL_VAULT_HOLDER), {disk, disk + QStringLiteral("/defaults.json")});
        ASSERT_TRUE(holder.waitForStarted()) << c.name;
        ASSERT_TRUE(test::waitFor([&] { return holder.canReadLine() || holder.state() == QProcess::NotRunning; }, 120000)) << c.name;
        const QString mount = vaultMount();
        ASSERT_EQ(QString::fromUtf8(holder.readLine()).trimmed(), "mounted " + mount) << c.name;
        ASSERT_TRUE(MountTable::isMountPoint(mount)) << c.name;

        const auto pid = static_cast<pid_t>(holder.processId());
        ::kill(c.wholeGroup ? -pid : pid, c.signal);
        ASSERT_TRUE(holder.waitForFinished()) << c.name;
        // The generous bound only guards against a hang; the mount goes as soon as gocryptfs ends.
        EXPECT_TRUE(test::waitFor([&] { return !MountTable::isMountPoint(mount); }, 60000)) << c.name << ": the vault stayed mounted";
        QProcess::execute(QStringLiteral("fusermount3"), {"-u", "-z", mount});
    }
}

// Secure Mode may be left and entered again before the last lock or unlock has finished:
// each waits for the one asked for before it.
TEST_F(SecureVaultTest, UnlocksAndLocksRunOneAtATimeInTheOrderAsked)
{
    if (!fuseWorks())
        GTEST_SKIP() << "/dev/fuse is missing";
    SecureVault vault(defaults, SecureVaultTools{});
    ASSERT_NO_FATAL_FAILURE(unlockOnHost(vault));
    const QString mount = vaultMount();

    struct Case {
        const char* name;
        bool lockFirst;
        bool mountedAfter;
    };
    const Case cases[] = {{"a lock, then an unlock at once", true, true}, {"an unlock, then a lock at once", false, false}};
    for (const Case& c : cases) {
        QStringList finished;
        const auto askLock = [&] { vault.lock([&] { finished << QStringLiteral("lock"); }); };
        const auto askUnlock = [&] { vault.unlock([&] { finished << QStringLiteral("unlock"); }); };
        if (c.lockFirst) {
            askLock();
            askUnlock();
        } else {
            askUnlock();
            askLock();
        }
        ASSERT_TRUE(test::waitFor([&] { return finished.size() == 2; }, 120000)) << c.name;
        EXPECT_EQ(finished, c.lockFirst ? QStringList({"lock", "unlock"}) : QStringList({"unlock", "lock"})) << c.name;
        EXPECT_EQ(MountTable::isMountPoint(mount), c.mountedAfter) << c.name;
        EXPECT_EQ(vault.mountedPath().has_value(), c.mountedAfter) << c.name;
    }
}

// At quit the move in stops: the file it was copying stays where it was, whole, and nothing
// of it is left in the vault; what it had moved before is wholly in the vault.
TEST_F(SecureVaultTest, AMoveStoppedHalfWayLeavesEachFileMovedOrUntouched)
{
    if (!fuseWorks())
        GTEST_SKIP() << "/dev/fuse is missing";
    SecureVault vault(defaults, SecureVaultTools{});
    ASSERT_NO_FATAL_FAILURE(unlockOnHost(vault));
    const QString mount = vaultMount();

    const QString folder = dir.file(QStringLiteral("Holiday"));
    dir.write(QStringLiteral("Holiday/a small.txt"), "small");
    const qint64 bigBytes = qint64(512) << 20;
    {
        QFile big(folder + "/big.bin");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(bigBytes)); // sparse here; written out in full in the vault
    }
    std::optional<QString> error;
    vault.moveIn(folder, [&](std::optional<QString>, QString message) { error = message; });
    // The copy of big.bin has begun once its temporary is in the vault's work folder.
    const QString work = mount + "/" + VaultMove::kWorkFolderName;
    ASSERT_TRUE(test::waitFor([&] {
        return !QDir(work).entryList({QStringLiteral(".big.bin.move-*")}, QDir::Files | QDir::Hidden).isEmpty();
    }, 120000));
    vault.stopMoves();
    ASSERT_TRUE(test::waitFor([&] { return error.has_value(); }));

    EXPECT_TRUE(error->startsWith(QStringLiteral("Stopped before "))) << error->toStdString();
    EXPECT_EQ(test::readFile(mount + "/Holiday/a small.txt"), QByteArray("small"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/a small.txt"));
    EXPECT_EQ(QFileInfo(folder + "/big.bin").size(), bigBytes);
    EXPECT_EQ(QDir(mount + "/Holiday").entryList(QDir::Files | QDir::Hidden), QStringList{"a small.txt"});
    EXPECT_EQ(QDir(work).entryList(QDir::Files | QDir::Hidden), QStringList());

    // A later move goes ahead.
    EXPECT_EQ(moveIn(vault, dir.write(QStringLiteral("later.txt"), "later")).first, mount + "/later.txt");
}

// The hidden copies of moves under `folder`, at any depth.
QStringList moveCopiesUnder(const QString& folder)
{
    QStringList copies;
    QDirIterator it(folder, {QStringLiteral(".*.move-*")}, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        copies << it.next();
    return copies;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Leaving Secure Mode locks the vault while a move into it may be sizing the vault or copying:
// the move stops first, so nothing lands in the bare mount-point folder and the vault opens again.
TEST_F(SecureVaultTest, LockingDuringAMoveLeavesEachFileInPlaceOrWhollyInTheVault)
{
    if (!fuseWorks())
        GTEST_SKIP() << "/dev/fuse is missing";
    SecureVault vault(defaults, SecureVaultTools{});
    ASSERT_NO_FATAL_FAILURE(unlockOnHost(vault));
    const QString mount = vaultMount();
    // Thousands of files make sizing the vault take a while: a lock comes while it runs. Links
    // to one empty file, made from a few threads at once, are the cheapest files to make there.
    const QByteArray seed = QFile::encodeName(dir.write(QStringLiteral("runtime/olvex-varnel/Secure Vault/seed"), {}));
    std::atomic<int> failedLinks = 0;
    {
        std::vector<std::jthread> makers;
        for (int folder = 0; folder < 6; ++folder) {
            const QString path = mount + "/old " + QString::number(folder);
            ASSERT_TRUE(QDir().mkdir(path));
            makers.emplace_back([&failedLinks, &seed, path] {
                for (int file = 0; file < 500; ++file) {
                    if (::link(seed.constData(), QFile::encodeName(path + "/" + QString::number(file)).constData()) != 0)
                        ++failedLinks;
                }
            });
        }
    }
    ASSERT_EQ(failedLinks.load(), 0);

    struct Case {
        const char* folder;
        bool waitForTheCopy; // lock once a file's copy has begun, else straight after the move starts
    };
    const Case cases[] = {{"Straight away", false}, {"During the copy", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString source = dir.file(QString::fromLatin1(c.folder));
        std::map<QString, QByteArray> contents;
        for (int file = 0; file < 20; ++file) {
            const QString name = QStringLiteral("photo %1.jpg").arg(file);
            QByteArray bytes((1 << 20) + 4096, char('a' + file)); // two steps of a copy
            bytes.prepend(name.toUtf8());
            contents[name] = bytes;
            dir.write(QString::fromLatin1(c.folder) + "/" + name, bytes);
        }

        std::optional<std::pair<std::optional<QString>, QString>> answer;
        QStringList copiesWhenAnswered;
        vault.moveIn(source, [&](std::optional<QString> moved, QString error) {
            copiesWhenAnswered = moveCopiesUnder(mount);
            answer.emplace(moved, error);
        });
        if (c.waitForTheCopy) {
            ASSERT_TRUE(test::waitFor(
                [&] { return answer.has_value() || !moveCopiesUnder(mount + "/" + VaultMove::kWorkFolderName).isEmpty(); }, 120000));
        }
        ASSERT_NO_FATAL_FAILURE(lock(vault));
        ASSERT_TRUE(test::waitFor([&] { return answer.has_value(); }, 120000));

        // Only a move that had finished before the lock may report success (checked below).
        if (!c.waitForTheCopy || !answer->first) {
            EXPECT_TRUE(answer->second.startsWith(QStringLiteral("Stopped before "))) << answer->second.toStdString();
        }
        EXPECT_EQ(copiesWhenAnswered, QStringList());
        EXPECT_FALSE(MountTable::isMountPoint(mount));
        EXPECT_EQ(entriesOf(mount), QStringList()) << "files in plain form in the mount-point folder";

        ASSERT_NO_FATAL_FAILURE(unlock(vault));
        ASSERT_EQ(vault.mountedPath(), mount) << vault.status().value_or(QString()).toStdString();
        for (const auto& [name, bytes] : contents) {
            const QString inPlace = source + "/" + name;
            const QString inVault = mount + "/" + c.folder + "/" + name;
            EXPECT_NE(QFileInfo::exists(inPlace), QFileInfo::exists(inVault)) << name.toStdString();
            if (answer->first) {
                EXPECT_TRUE(QFileInfo::exists(inVault)) << name.toStdString();
            }
            EXPECT_EQ(test::readFile(QFileInfo::exists(inPlace) ? inPlace : inVault), bytes) << name.toStdString();
        }
        EXPECT_EQ(moveCopiesUnder(mount), QStringList());
    }
}

// A vault detached behind the program's back leaves a bare folder at its mount point: a move
// then writes nothing there and leaves its source as it was.
TEST_F(SecureVaultTest, AMoveIntoAVaultDetachedMeanwhileWritesNothingAndKeepsTheSource)
{
    if (!fuseWorks())
        GTEST_SKIP() << "/dev/fuse is missing";
    SecureVault vault(defaults, SecureVaultTools{});
    ASSERT_NO_FATAL_FAILURE(unlockOnHost(vault));
    const QString mount = vaultMount();
    // The unlock's sweep of cut-short copies may still be walking the vault; the detach
    // succeeds once it lets go.
    bool detached = false;
    ASSERT_TRUE(test::waitFor([&] { return detached || (detached = QProcess::execute(QStringLiteral("fusermount3"), {"-u", mount}) == 0); }, 120000));
    ASSERT_TRUE(vault.mountedPath());

    const QString song = dir.write(QStringLiteral("song.mp3"), "song");
    EXPECT_EQ(moveIn(vault, song), std::make_pair(std::optional<QString>(), QStringLiteral("The Secure Vault isn't unlocked.")));
    EXPECT_EQ(test::readFile(song), QByteArray("song"));
    EXPECT_EQ(entriesOf(mount), QStringList());
}

// Files in the mount-point folder (an earlier fault, another program) are no dead end: they
// stay where they are, the vault opens all the same, and the user learns where they lie.
TEST_F(SecureVaultTest, FilesInTheMountPointFolderStayThereAndTheVaultStillOpens)
{
    if (!fuseWorks())
        GTEST_SKIP() << "/dev/fuse is missing";
    SecureVault vault(defaults, SecureVaultTools{});
    ASSERT_NO_FATAL_FAILURE(unlockOnHost(vault));
    const QString mount = vaultMount();
    dir.write(QStringLiteral("inside.txt"), "inside");
    ASSERT_TRUE(moveIn(vault, dir.file(QStringLiteral("inside.txt"))).first);
    ASSERT_NO_FATAL_FAILURE(lock(vault));
    const QString stray = dir.write(QStringLiteral("runtime/olvex-varnel/Secure Vault/left behind.txt"), "plain");

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(unlock(vault));
        ASSERT_TRUE(vault.mountedPath()) << vault.status().value_or(QString()).toStdString();
        EXPECT_EQ(vault.mountedPath(), mount + " 1");
        EXPECT_EQ(vault.unlockNotice(), "Files that aren't in the Secure Vault, and aren't encrypted, were found in “" + mount
                                            + "” and left there untouched. The vault opened in “" + mount + " 1” instead.");
        EXPECT_EQ(test::readFile(*vault.mountedPath() + "/inside.txt"), QByteArray("inside"));
        EXPECT_EQ(test::readFile(stray), QByteArray("plain"));
        ASSERT_NO_FATAL_FAILURE(lock(vault));
    }
    EXPECT_EQ(entriesOf(mount), QStringList{"left behind.txt"});

    // Once they are gone the vault opens at its own place again, and there is nothing to tell.
    ASSERT_TRUE(QFile::remove(stray));
    ASSERT_NO_FATAL_FAILURE(unlock(vault));
    EXPECT_EQ(vault.mountedPath(), mount);
    EXPECT_EQ(vault.unlockNotice(), std::nullopt);
}

// The notice about files in the way belongs to the unlock that found them: a later unlock that
// finds the vault mounted already, or fails before it mounts, tells nothing of them.
TEST_F(SecureVaultTest, AnUnlockThatMountsNothingBringsNoEarlierNotice)
{
    if (!fuseWorks())
        GTEST_SKIP() << "/dev/fuse is missing";
    SecureVault vault(defaults, SecureVaultTools{});
    vault.chooseHostDisk(host);
    dir.write(QStringLiteral("runtime/olvex-varnel/Secure Vault/left behind.txt"), "plain");
    struct Case {
        const char* name;
        bool lockFirst;
        std::function<void()> before;
        std::function<void()> after;
    };
    const std::vector<Case> cases{
        {"the vault is mounted already", false, [] {}, [] {}},
        {"the keyring fails", true, [&] { keychain.setFailing(true); }, [&] { keychain.setFailing(false); }},
        {"the disk is unplugged", true, [&] { vault.chooseHostDisk(dir.file(QStringLiteral("Gone"))); },
         [&] { vault.chooseHostDisk(host); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(unlock(vault));
        ASSERT_EQ(vault.mountedPath(), vaultMount() + " 1") << vault.status().value_or(QString()).toStdString();
        ASSERT_TRUE(vault.unlockNotice());
        if (c.lockFirst) {
            ASSERT_NO_FATAL_FAILURE(lock(vault));
        }
        c.before();
        ASSERT_NO_FATAL_FAILURE(unlock(vault));
        c.after();
        EXPECT_EQ(vault.unlockNotice(), std::nullopt);
        EXPECT_EQ(vault.mountedPath().has_value(), !c.lockFirst);
        if (vault.mountedPath()) {
            ASSERT_NO_FATAL_FAILURE(lock(vault));
        }
    }
}

// The hidden copies of moves that a crash cut short lie in the vault's work folder and are
// removed at the next unlock; files of the user's that merely look alike stay, wherever they are.
TEST_F(SecureVaultTest, UnlockingRemovesTheCopiesOfMovesACrashCutShort)
{
    if (!fuseWorks())
        GTEST_SKIP() << "/dev/fuse is missing";
    SecureVault vault(defaults, SecureVaultTools{});
    ASSERT_NO_FATAL_FAILURE(unlockOnHost(vault));
    const QString mount = vaultMount();
    const QString work = QStringLiteral("runtime/olvex-varnel/Secure Vault/") + VaultMove::kWorkFolderName;
    const QStringList leftovers{dir.write(work + "/.song.mp3.move-3kq9z", "part"), dir.write(work + "/.clip.mp4.move-a0", "part")};
    const QStringList usersOwn{dir.write(QStringLiteral("runtime/olvex-varnel/Secure Vault/.mix.move-final"), "mine"),
                               dir.write(QStringLiteral("runtime/olvex-varnel/Secure Vault/Trip/.clip.mp4.move-a0"), "mine")};
    ASSERT_NO_FATAL_FAILURE(lock(vault));

    ASSERT_NO_FATAL_FAILURE(unlock(vault));
    ASSERT_EQ(vault.mountedPath(), mount);
    const auto copiesLeft = [&] {
        QStringList copies = moveCopiesUnder(mount);
        copies.sort();
        return copies;
    };
    EXPECT_TRUE(test::waitFor([&] { return copiesLeft() == usersOwn; })) << copiesLeft().join(", ").toStdString();
    for (const QString& file : usersOwn)
        EXPECT_EQ(test::readFile(file), QByteArray("mine")) << file.toStdString();
}

TEST_F(SecureVaultTest, AWrongPasswordInTheKeyringGivesTheToolsMessage)
{
    if (!fuseWorks())
        GTEST_SKIP() << "/dev/fuse is missing";
    SecureVault vault(defaults, SecureVaultTools{});
    vault.chooseHostDisk(host);
    unlock(vault);
    lock(vault);
    keychain.save(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="), kPasswordAccount);

    unlock(vault);
    EXPECT_EQ(vault.mountedPath(), std::nullopt);
    const QString status = vault.status().value_or(QString());
    EXPECT_TRUE(status.startsWith(QStringLiteral("Vault error: "))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("Password incorrect."))) << status.toStdString();
}

TEST_F(SecureVaultTest, NoVaultIsMadeWithoutADiskOrOnAVanishedDisk)
{
    const QString mountinfo = dir.file(QStringLiteral("mountinfo"));
    const auto listMounts = [&](const QString& extra) {
        dir.write(QStringLiteral("mountinfo"), "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n" + extra.toUtf8());
    };
    const QString escapedHost = QString(host).replace(QLatin1Char(' '), QStringLiteral("\\040"));
    listMounts(QStringLiteral("40 22 8:17 / %1 rw - ext4 /dev/sdb1 rw\n").arg(escapedHost));
    const QString gocryptfs = recordingTool(QStringLiteral("gocryptfs"), QStringLiteral("exit 0\n"));
    SecureVault vault(defaults, SecureVaultTools{gocryptfs, gocryptfs, mountinfo});

    unlock(vault);
    EXPECT_EQ(vault.status(), QStringLiteral("No disk chosen for the Secure Vault — pick one in Settings → Secure Vault."));

    vault.chooseHostDisk(host);
    // Resolved off the main thread.
    EXPECT_TRUE(test::waitFor([&] { return defaults.string(QString::fromLatin1(SecureVault::kHostMountKey)) == host; }));
    listMounts({}); // unplugged: its empty mount folder stays
    unlock(vault);
    EXPECT_EQ(vault.status(), QStringLiteral("“Disk” isn't connected — the Secure Vault is unavailable."));
    vault.chooseHostDisk(dir.file(QStringLiteral("Gone")));
    unlock(vault);
    EXPECT_EQ(vault.status(), QStringLiteral("“Gone” isn't connected — the Secure Vault is unavailable."));

    EXPECT_FALSE(QFileInfo::exists(host + "/.varnel.vault.sparsebundle"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("gocryptfs.log"))));
    EXPECT_EQ(keychain.itemCount(), 0);
}

TEST_F(SecureVaultTest, TheKeyringDecidesBeforeAnyToolRuns)
{
    const QString gocryptfs = recordingTool(QStringLiteral("gocryptfs"), QStringLiteral("exit 0\n"));
    SecureVault vault(defaults, SecureVaultTools{gocryptfs, gocryptfs, QStringLiteral("/proc/self/mountinfo")});
    vault.chooseHostDisk(host);

    keychain.setFailing(true);
    unlock(vault);
    EXPECT_EQ(vault.status(), QStringLiteral("The system keyring isn't available."));
    keychain.setFailing(false);

    // A bundle whose password is gone: no new password is made for it.
    QDir().mkpath(host + "/.varnel.vault.sparsebundle");
    unlock(vault);
    EXPECT_EQ(vault.status(), QStringLiteral("Vault error: no password for this vault in the keyring"));
    EXPECT_EQ(keychain.itemCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("gocryptfs.log"))));
}

TEST_F(SecureVaultTest, ToolsGetTheirArgumentsAndThePasswordOnStandardInput)
{
    const QString gocryptfs = recordingTool(QStringLiteral("gocryptfs"), QStringLiteral(R"(case "$1" in -init) exit 0;; esac
printf 'failed to unlock\nmount failed\n' >&2
exit 7
)"));
    SecureVault vault(defaults, SecureVaultTools{gocryptfs, gocryptfs, QStringLiteral("/proc/self/mountinfo")});
    vault.chooseHostDisk(host);
    unlock(vault);

    const QString bundle = host + "/.varnel.vault.sparsebundle";
    const QString password = keychain.read(kPasswordAccount).value;
    EXPECT_EQ(test::readFile(dir.file(QStringLiteral("gocryptfs.log"))),
              ("-init\n-q\n--\n" + bundle + "\n-f\n-q\n--\n" + bundle + "\n" + SecureVault::mountPoint() + "\n").toUtf8());
    EXPECT_EQ(test::readFile(dir.file(QStringLiteral("gocryptfs.in"))), (password + password).toUtf8());
    EXPECT_EQ(vault.status(), QStringLiteral("Vault error: failed to unlock\nmount failed\n"));
    EXPECT_EQ(vault.mountedPath(), std::nullopt);

    // A failed create leaves no bundle behind and doesn't try to attach.
    QDir(bundle).removeRecursively();
    QFile::remove(dir.file(QStringLiteral("gocryptfs.log")));
    const QString failing = test::writeScript(dir.path(), QStringLiteral("failing"), QStringLiteral("printf 'x\\377' >&2\nexit 3\n"));
    SecureVault broken(defaults, SecureVaultTools{failing, failing, QStringLiteral("/proc/self/mountinfo")});
    unlock(broken);
    EXPECT_EQ(broken.status(), QStringLiteral("Vault error: failing exit 3"));
    EXPECT_FALSE(QFileInfo::exists(bundle));
}

TEST(VaultToolMessage, IsTheLastBytesOfStandardErrorWhenTheyAreText)
{
    struct Case {
        QByteArray standardError;
        QString message;
    };
    const Case cases[] = {
        {"Password incorrect.\n", "Password incorrect.\n"},
        {QByteArray(400, 'a') + "end", QString(297, QLatin1Char('a')) + "end"},
        {"\xff\xfe", "gocryptfs exit 12"},
        {"\xc3\xa9" + QByteArray(299, 'a'), "gocryptfs exit 12"}, // the cut splits "é"
        {"", "gocryptfs exit 12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VaultTool::failureMessage(QStringLiteral("/usr/bin/gocryptfs"), 12, c.standardError), c.message);
}

TEST(VaultNames, AClashGetsTheNextCountBeforeTheExtension)
{
    test::TempDir dir;
    for (const char* name : {"clip.mp4", "clip 2.mp4", "notes", "a.tar.gz", ".hidden"})
        dir.write(QString::fromLatin1(name), "x");
    const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    struct Case {
        const char* name;
        const char* free;
    };
    const Case cases[] = {{"clip.mp4", "clip 3.mp4"}, {"notes", "notes 2"}, {"a.tar.gz", "a.tar 2.gz"}, {".hidden", ".hidden 2"}, {"new.mp3", "new.mp3"}};
    for (const Case& c : cases)
        EXPECT_EQ(VaultMove::freeName(folder, QString::fromLatin1(c.name)), QString::fromLatin1(c.free));
    ::close(folder);
}

TEST(MountTableFields, DecodeTheKernelsEscapes)
{
    EXPECT_EQ(MountTable::decodeField("/run/user/0/olvex-varnel/Secure\\040Vault"), QStringLiteral("/run/user/0/olvex-varnel/Secure Vault"));
    EXPECT_EQ(MountTable::decodeField("/a\\011b\\134c\\12"), QStringLiteral("/a\tb\\c\\12"));
}

TEST_F(SecureVaultTest, MovingInWhileLockedFailsAndLeavesTheStatus)
{
    SecureVault vault(defaults, SecureVaultTools{});
    EXPECT_EQ(moveIn(vault, dir.write(QStringLiteral("a.mp3"), "x")).second, QStringLiteral("The Secure Vault isn't unlocked."));
    EXPECT_EQ(vault.status(), std::nullopt);
}

} // namespace
} // namespace varnel
