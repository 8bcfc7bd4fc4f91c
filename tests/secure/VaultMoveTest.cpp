#include "secure/SecureVault.h"

#include "library/VaultWorkFolder.h"
#include "platform/InMemoryKeychain.h"
#include "platform/UserDefaults.h"
#include "secure/MountTable.h"
#include "secure/VaultMove.h"
#include "support/SmallDisk.h"
#include "support/StoppedMount.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {
namespace {

using MoveAnswer = std::pair<std::optional<QString>, QString>;

// Moves into a vault on real gocryptfs, mounted under the test's own runtime folder.
class VaultMoveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse")) || !QFileInfo::exists(QStringLiteral("/usr/bin/fusermount3")))
            GTEST_SKIP() << "/dev/fuse is missing";
        previousKeychain = &KeychainStore::shared();
        KeychainStore::setShared(&keychain);
        QDir().mkpath(host);
        vault.chooseHostDisk(host);
        ASSERT_NO_FATAL_FAILURE(unlock());
    }
    void TearDown() override
    {
        for (const QString& point : MountTable::mountPoints()) {
            if (point.startsWith(dir.file(QStringLiteral("runtime/"))))
                QProcess::execute(QStringLiteral("fusermount3"), {"-u", "-z", point});
        }
        if (previousKeychain)
            KeychainStore::setShared(previousKeychain);
    }

    void unlock()
    {
        bool done = false;
        vault.unlock([&] { done = true; });
        ASSERT_TRUE(test::waitFor([&] { return done; }, 120000));
        ASSERT_EQ(vault.mountedPath(), mount) << vault.status().value_or(QString()).toStdString();
    }
    void lock()
    {
        bool done = false;
        vault.lock([&] { done = true; });
        ASSERT_TRUE(test::waitFor([&] { return done; }, 120000));
        ASSERT_FALSE(MountTable::isMountPoint(mount));
    }
    std::optional<MoveAnswer> moveIn(const QString& path)
    {
        std::optional<MoveAnswer> answer;
        vault.moveIn(path, [&](std::optional<QString> moved, QString error) { answer.emplace(moved, error); });
        test::waitFor([&] { return answer.has_value(); }, 120000);
        return answer;
    }
    QString workFolder() const { return mount + QLatin1Char('/') + QLatin1StringView(VaultMove::kWorkFolderName); }

    test::TempDir dir;
    test::ScopedEnv env{"XDG_RUNTIME_DIR", dir.file(QStringLiteral("runtime"))};
    QString host = dir.file(QStringLiteral("Disk"));
    QString mount = dir.file(QStringLiteral("runtime/olvex-varnel/Secure Vault"));
    UserDefaults defaults{dir.file(QStringLiteral("defaults.json"))};
    InMemoryKeychain keychain;
    KeychainStore* previousKeychain = nullptr;
    SecureVault vault{defaults, SecureVaultTools{}};
};

bool isThere(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The user's own files may have names like a move's hidden copy: they arrive, and the sweep of
// the next unlock leaves them alone.
TEST_F(VaultMoveTest, FilesNamedLikeAMovesCopyArriveAndSurviveTheNextUnlock)
{
    dir.write(QStringLiteral("Notes/.diary.txt.move-draft"), "dear diary");
    dir.write(QStringLiteral("Notes/Old/.plan.move-v2"), "the plan");
    const QString single = dir.write(QStringLiteral(".song.mp3.move-3kq9z"), "a song");
    const std::optional<MoveAnswer> folderMoved = moveIn(dir.file(QStringLiteral("Notes")));
    ASSERT_TRUE(folderMoved);
    EXPECT_EQ(folderMoved->first, mount + "/Notes") << folderMoved->second.toStdString();
    const std::optional<MoveAnswer> fileMoved = moveIn(single);
    ASSERT_TRUE(fileMoved);
    EXPECT_EQ(fileMoved->first, mount + "/.song.mp3.move-3kq9z") << fileMoved->second.toStdString();
    // A copy left in the work folder by a crash, for the sweep to find.
    const QString leftover = dir.write(QStringLiteral("runtime/olvex-varnel/Secure Vault/") + VaultMove::kWorkFolderName
                                           + QStringLiteral("/.clip.mp4.move-a0"),
                                       "part");

    ASSERT_NO_FATAL_FAILURE(lock());
    ASSERT_NO_FATAL_FAILURE(unlock());
    // The sweep runs on the move thread: a move answered after the unlock comes after it.
    const std::optional<MoveAnswer> later = moveIn(dir.write(QStringLiteral("later.txt"), "later"));
    ASSERT_TRUE(later && later->first);

    EXPECT_FALSE(isThere(leftover));
    EXPECT_EQ(test::readFile(mount + "/Notes/.diary.txt.move-draft"), QByteArray("dear diary"));
    EXPECT_EQ(test::readFile(mount + "/Notes/Old/.plan.move-v2"), QByteArray("the plan"));
    EXPECT_EQ(test::readFile(mount + "/.song.mp3.move-3kq9z"), QByteArray("a song"));
}

// Opens and closes the write end of each FIFO, so that a reader stuck on one goes on.
void releaseFifoReaders(const QStringList& fifos)
{
    for (const QString& fifo : fifos) {
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    }
}

// Only folders and regular files are moved. A FIFO, or a link to a device, would block the move
// or never end; they stay at the source with the folders that hold them, and the move says so.
TEST_F(VaultMoveTest, SpecialFilesStayAtTheSourceAndTheMoveSaysWhich)
{
    dir.write(QStringLiteral("Mixed/a.txt"), "a");
    dir.write(QStringLiteral("Mixed/Inner/b.txt"), "b");
    dir.write(QStringLiteral("Mixed/Done/c.txt"), "c");
    const QStringList nested = test::makeNonRegularFiles(dir.file(QStringLiteral("Mixed/Inner")), QStringLiteral("mp3"));
    ASSERT_EQ(nested.size(), 3);

    const std::optional<MoveAnswer> answer = moveIn(dir.file(QStringLiteral("Mixed")));
    if (!answer) {
        releaseFifoReaders(nested);
        vault.stopMoves(); // ends a copy of /dev/zero
        FAIL() << "the move didn't end";
    }
    EXPECT_EQ(answer->first, std::nullopt);
    EXPECT_EQ(answer->second, "Only folders and regular files are moved; left where they were: " + nested.join(", ") + ".");
    const std::pair<const char*, const char*> regularFiles[] = {{"a.txt", "a"}, {"Inner/b.txt", "b"}, {"Done/c.txt", "c"}};
    for (const auto& [name, content] : regularFiles) {
        EXPECT_EQ(test::readFile(mount + "/Mixed/" + name), QByteArray(content)) << name;
        EXPECT_FALSE(isThere(dir.file(QStringLiteral("Mixed/")) + name)) << name;
    }
    for (const QString& special : nested) {
        EXPECT_TRUE(isThere(special)) << special.toStdString();
        EXPECT_FALSE(isThere(mount + "/Mixed/Inner/" + QFileInfo(special).fileName())) << special.toStdString();
    }
    EXPECT_FALSE(isThere(dir.file(QStringLiteral("Mixed/Done"))));
    EXPECT_EQ(QDir(workFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());

    // Given on its own, a special file stays too.
    const QStringList single = test::makeNonRegularFiles(dir.path(), QStringLiteral("ogg"));
    ASSERT_EQ(single.size(), 3);
    for (const QString& special : single) {
        SCOPED_TRACE(special.toStdString());
        const std::optional<MoveAnswer> alone = moveIn(special);
        if (!alone) {
            releaseFifoReaders(single);
            vault.stopMoves();
            FAIL() << "the move didn't end";
        }
        EXPECT_EQ(*alone, MoveAnswer(std::nullopt, "Only folders and regular files are moved; left where they were: " + special + "."));
        EXPECT_TRUE(isThere(special));
        EXPECT_FALSE(isThere(mount + "/" + QFileInfo(special).fileName()));
    }

    // Nothing holds the vault: leaving Secure Mode locks it.
    ASSERT_NO_FATAL_FAILURE(lock());
}

// A source changed while it was copied isn't the file now in the vault: it stays where it was,
// beside the copy, and the move says so.
TEST_F(VaultMoveTest, ASourceChangedDuringItsCopyIsKept)
{
    const std::optional<dev_t> device = MountTable::deviceOf(mount);
    ASSERT_TRUE(device);
    struct Case {
        const char* name;
        const char* changedFile; // the source file changed once its copy is in place
        std::function<bool(const QString& path)> change;
        const char* sourceAfter; // what the changed source holds afterwards
    };
    const Case cases[] = {
        {"Replaced.txt", "Replaced.txt",
         [this](const QString& path) {
             const QString other = dir.write(QStringLiteral("replacement"), "replacement");
             return ::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0;
         },
         "replacement"},
        {"Appended.txt", "Appended.txt",
         [](const QString& path) {
             QFile file(path);
             return file.open(QIODevice::Append) && file.write(" and more") == 9;
         },
         "original and more"},
        {"Folder", "Folder/changed.txt",
         [this](const QString& path) {
             const QString other = dir.write(QStringLiteral("replacement"), "replacement");
             return ::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0;
         },
         "replacement"},
    };
    dir.write(QStringLiteral("Folder/unchanged.txt"), "original");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = dir.file(QString::fromLatin1(c.name));
        const QString changed = dir.write(QString::fromLatin1(c.changedFile), "original");
        bool changedOnce = false;
        const VaultMoveResult result = VaultMove::moveIn(source, mount, *device, qint64(1) << 30, {}, [&](const QString& placed) {
            if (placed == changed && !changedOnce)
                changedOnce = c.change(placed);
        });
        ASSERT_TRUE(changedOnce) << result.error.toStdString();
        EXPECT_EQ(result.destination, std::nullopt);
        EXPECT_EQ(result.error, "Changed during the move, so copied and also left where they were: " + changed + ".");
        EXPECT_EQ(test::readFile(changed), QByteArray(c.sourceAfter));
        EXPECT_EQ(test::readFile(mount + "/" + c.changedFile), QByteArray("original"));
    }
    // The folder's unchanged file moved; the folder stays for the one that changed.
    EXPECT_EQ(test::readFile(mount + "/Folder/unchanged.txt"), QByteArray("original"));
    EXPECT_FALSE(isThere(dir.file(QStringLiteral("Folder/unchanged.txt"))));
    EXPECT_TRUE(isThere(dir.file(QStringLiteral("Folder"))));
}

// The gocryptfs serving `mount` (a folder of this test's own); 0 when none does.
pid_t servingProcess(const QString& mount)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const pid_t pid = entry.toInt(&isNumber);
        if (!isNumber)
            continue;
        const QList<QByteArray> arguments = test::readFile("/proc/" + entry + "/cmdline").split('\0');
        if (arguments.first().endsWith("gocryptfs") && arguments.contains(QFile::encodeName(mount)))
            return pid;
    }
    return 0;
}

// Quit stops the moves and waits for them only so long: a move that hangs on its file system
// (here the vault's own gocryptfs, stopped) doesn't hold it up.
TEST_F(VaultMoveTest, QuitWaitsForAHangingMoveOnlySoLong)
{
    const pid_t gocryptfs = servingProcess(mount);
    ASSERT_GT(gocryptfs, 0);
    const QString song = dir.write(QStringLiteral("song.mp3"), "song");
    std::optional<MoveAnswer> answer;
    ASSERT_EQ(::kill(gocryptfs, SIGSTOP), 0);
    vault.moveIn(song, [&](std::optional<QString> moved, QString error) { answer.emplace(moved, error); });
    // The move is held at its first step in the vault, before or after the stop request.
    const bool stopReturned = test::endsWithin([this] { vault.stopMoves(); }, 60000);
    ASSERT_EQ(::kill(gocryptfs, SIGCONT), 0);
    EXPECT_TRUE(stopReturned);

    ASSERT_TRUE(test::waitFor([&] { return answer.has_value(); }, 120000));
    // Whichever step the stop met ("Stopped before …", or the mount unanswered at the first
    // look), the move reports no destination and the song stays where it was.
    EXPECT_EQ(answer->first, std::nullopt) << answer->second.toStdString();
    EXPECT_FALSE(answer->second.isEmpty());
    EXPECT_EQ(test::readFile(song), QByteArray("song"));
}

// Leaving Secure Mode stops the moves and waits for them only so long, as quit does: a move
// that hangs on its file system (the vault's own gocryptfs, stopped) doesn't keep the vault
// mounted. The detach goes ahead, lazily; the move ends once its file system answers again,
// with no destination and its source kept.
TEST_F(VaultMoveTest, LeavingWaitsForAHangingMoveOnlySoLong)
{
    const pid_t gocryptfs = servingProcess(mount);
    ASSERT_GT(gocryptfs, 0);
    const QString song = dir.write(QStringLiteral("song.mp3"), "song");
    std::optional<MoveAnswer> answer;
    ASSERT_EQ(::kill(gocryptfs, SIGSTOP), 0);
    vault.moveIn(song, [&](std::optional<QString> moved, QString error) { answer.emplace(moved, error); });
    bool locked = false;
    vault.lock([&] { locked = true; });
    const bool lockedInTime = test::waitFor([&] { return locked; }, 60000);
    const bool detached = !MountTable::isMountPoint(mount);
    ASSERT_EQ(::kill(gocryptfs, SIGCONT), 0);
    EXPECT_TRUE(lockedInTime) << "the leave waited for the hanging move";
    EXPECT_TRUE(detached);
    EXPECT_EQ(vault.mountedPath(), std::nullopt);

    ASSERT_TRUE(test::waitFor([&] { return answer.has_value(); }, 120000));
    EXPECT_EQ(answer->first, std::nullopt) << answer->second.toStdString();
    EXPECT_EQ(test::readFile(song), QByteArray("song"));
}

// Whether some thread of this process holds `path` open, and one holds a file whose path begins
// with `prefix`. Read from /proc (each thread's own table), never from the files' disks.
bool holdsOpen(const QString& path, const QString& prefix)
{
    bool holdsPath = false;
    bool holdsPrefixed = false;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir fds(tasks.filePath(task) + QStringLiteral("/fd"));
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char link[4096];
            const ssize_t length = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), link, sizeof link);
            const QString target = length > 0 ? QFile::decodeName(QByteArray(link, length)) : QString();
            holdsPath = holdsPath || target == path;
            holdsPrefixed = holdsPrefixed || target.startsWith(prefix);
        }
    }
    return holdsPath && holdsPrefixed;
}

// Leaving Secure Mode (lock) and quitting (lockNow) while a move is stuck in a read or a write
// on a disk that stopped answering, the source's or the vault's own: the window keeps
// answering, each returns within its bound with the vault detached, and once the disk answers
// again the file is whole in one place, nothing half-made in sight. The move is caught holding
// both its files (the disk is slowed until then), as a large move is when its disk stops.
TEST_F(VaultMoveTest, LeavingOrQuittingWithAMoveStuckOnAStoppedDisk)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "gocryptfs or FUSE is missing";
    struct Case {
        const char* name;
        bool quit;        // lockNow, else lock
        bool stopsVault;  // the vault's gocryptfs stops, else the source's
    };
    const Case cases[] = {
        {"leave, source stopped", false, false},
        {"leave, vault stopped", false, true},
        {"quit, source stopped", true, false},
        {"quit, vault stopped", true, true},
    };
    test::GocryptfsMount source(dir, dir.file(QStringLiteral("source-cipher")), dir.file(QStringLiteral("Source")));
    ASSERT_TRUE(source.mounted());
    QByteArray content(32 << 20, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!vault.mountedPath()) {
            ASSERT_NO_FATAL_FAILURE(unlock());
        }
        const QString name = QStringLiteral("film %1.bin").arg(&c - cases);
        const QString file = source.point() + QLatin1Char('/') + name;
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(content) == content.size());
        }
        const pid_t stopped = c.stopsVault ? servingProcess(mount) : pid_t(source.pid());
        ASSERT_GT(stopped, 0);

        // The disk is slowed (stopped most of the time) until the move is caught holding the
        // source and its copy in the vault; then it stays stopped.
        std::atomic<bool> caught = false;
        std::thread slower([&] {
            while (!caught) {
                ::kill(stopped, SIGSTOP);
                caught = holdsOpen(file, workFolder() + QLatin1Char('/'));
                if (!caught) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    ::kill(stopped, SIGCONT);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
        std::optional<MoveAnswer> answer;
        vault.moveIn(file, [&](std::optional<QString> moved, QString error) { answer.emplace(moved, error); });
        const bool caughtInTime = test::waitFor([&] { return caught || answer.has_value(); }, 120000);
        caught = true;
        slower.join();
        // Should the code under test hang, the disk answers again after a while, so the test
        // fails rather than hangs.
        std::atomic<bool> resumed = false;
        std::thread rescue([&] {
            for (int waited = 0; waited < 600 && !resumed; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::kill(stopped, SIGCONT);
        });
        const auto resume = [&] {
            resumed = true;
            rescue.join();
        };
        if (!caughtInTime || answer) {
            resume();
            FAIL() << "the move wasn't caught holding its files";
        }

        test::MainThreadHeartbeat heartbeat;
        QElapsedTimer elapsed;
        elapsed.start();
        bool locked = false;
        if (c.quit) {
            vault.lockNow();
            locked = true;
        } else {
            vault.lock([&] { locked = true; });
            test::waitFor([&] { return locked; }, 30000);
        }
        const qint64 tookMs = elapsed.elapsed();
        const qint64 longestGapMs = heartbeat.longestGapMs();
        const bool detached = !MountTable::isMountPoint(mount);
        resume();

        EXPECT_TRUE(locked);
        // Quit blocks by design, for about 5 s (the moves' wait); a leave never holds the window.
        EXPECT_LT(tookMs, 20000);
        if (!c.quit) {
            EXPECT_LT(longestGapMs, 3000);
        }
        EXPECT_TRUE(detached);
        EXPECT_FALSE(vault.mountedPath().has_value()) << vault.status().value_or(QString()).toStdString();

        ASSERT_TRUE(test::waitFor([&] { return answer.has_value(); }, 120000));
        ASSERT_NO_FATAL_FAILURE(unlock());
        const QStringList shown = QDir(mount).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        if (answer->first) {
            EXPECT_FALSE(isThere(file));
            EXPECT_EQ(shown, QStringList{name});
            EXPECT_TRUE(test::readFile(*answer->first) == content);
        } else {
            EXPECT_EQ(shown, QStringList()) << answer->second.toStdString();
            EXPECT_TRUE(test::readFile(file) == content) << answer->second.toStdString();
            QFile::remove(file);
        }
        for (const QString& entry : shown)
            QFile::remove(mount + QLatin1Char('/') + entry);
    }
}

// A user's item named as one of the program's own folders at the vault's root gets a free name,
// as any clash does, so emptying that folder (at a leave, an unlock) never takes the user's files.
TEST_F(VaultMoveTest, AnItemNamedAsTheProgramsOwnFolderGetsAFreeName)
{
    const QStringList reserved = VaultMove::reservedNames();
    EXPECT_EQ(reserved, QStringList({".Olvex Varnel Session Copies", ".Olvex Varnel Moves", ".Olvex Varnel Converted",
                                     ".Olvex Varnel Originals"}));
    for (const QString& name : reserved) {
        SCOPED_TRACE(name.toStdString());
        dir.write(QStringLiteral("User/") + name + QStringLiteral("/notes.txt"), "my notes");
        const std::optional<MoveAnswer> moved = moveIn(dir.file(QStringLiteral("User/") + name));
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->first, mount + "/" + name + " 2") << moved->second.toStdString();
    }
    // What leaving and the next unlock empty.
    dir.write(QStringLiteral("runtime/olvex-varnel/Secure Vault/") + QLatin1StringView(VaultWorkFolder::kName) + QStringLiteral("/copy.caf"), "copy");
    VaultWorkFolder::empty(mount);
    ASSERT_NO_FATAL_FAILURE(lock());
    ASSERT_NO_FATAL_FAILURE(unlock());
    const std::optional<MoveAnswer> later = moveIn(dir.write(QStringLiteral("later.txt"), "later")); // after the unlock's sweep
    ASSERT_TRUE(later && later->first);
    for (const QString& name : reserved)
        EXPECT_EQ(test::readFile(mount + "/" + name + " 2/notes.txt"), QByteArray("my notes")) << name.toStdString();
}

// A move cut short by a full disk says why, which files had moved and that the rest stayed, as
// a finished move tells what stayed. The vault is a small disk of its own here.
TEST(VaultMoveOnAFullDisk, SaysTheReasonWhatMovedAndWhatStayed)
{
    test::TempDir dir;
    test::SmallDisk disk(4 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(disk.path()).constData(), &info), 0);
    const QString source = dir.file(QStringLiteral("mv1"));
    dir.write(QStringLiteral("mv1/a.txt"), "a");
    dir.write(QStringLiteral("mv1/b.txt"), "b");
    dir.write(QStringLiteral("mv1/z.txt"), "z");
    ASSERT_EQ(::mkfifo(QFile::encodeName(source + "/fifo").constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(source + "/sub"));
    {
        QFile big(source + "/sub/sparse.bin");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(qint64(64) << 20)); // sparse here, more than the disk holds once written
    }

    const VaultMoveResult result = VaultMove::moveIn(source, disk.path(), info.st_dev, qint64(1) << 30, {});
    const QString vaultFolder = disk.file(QStringLiteral("mv1"));
    EXPECT_EQ(result.destination, std::nullopt);
    EXPECT_EQ(result.error, "Couldn't copy " + source + "/sub/sparse.bin to " + vaultFolder + "/sub/sparse.bin: No space left on device. "
                            "Moved into " + vaultFolder + " before that: " + source + "/a.txt, " + source + "/b.txt. "
                            "Everything else is still in " + source + ". "
                            "Only folders and regular files are moved; left where they were: " + source + "/fifo.");
    EXPECT_EQ(test::readFile(vaultFolder + "/a.txt"), QByteArray("a"));
    EXPECT_EQ(test::readFile(vaultFolder + "/b.txt"), QByteArray("b"));
    for (const char* stayed : {"fifo", "sub/sparse.bin", "z.txt"})
        EXPECT_TRUE(isThere(source + "/" + stayed)) << stayed;
    EXPECT_FALSE(isThere(source + "/a.txt"));
    EXPECT_EQ(QDir(disk.file(QLatin1String(VaultMove::kWorkFolderName))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

} // namespace
} // namespace varnel
