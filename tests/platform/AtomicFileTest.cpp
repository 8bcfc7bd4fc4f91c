/*
 * Exercises replacing a file's whole content in one step and moving files without overwriting, on
 * real folders, links, locks and file systems. The write tests look at the target and also at what
 * lies beside it, because a write passes through a hidden temporary in the target's folder that
 * must be gone afterwards. The move tests expect a taken destination to be refused and a free one
 * to be filled, both within one file system and across two.
 */
#include "platform/AtomicFile.h"

#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnel;

TEST(AtomicFileTest, CreatesParentsAndReplacesContentLeavingNoTemporaries)
{
    test::TempDir dir;
    const QString path = dir.file("a/b/c/settings.json");
    ASSERT_TRUE(AtomicFile::write(path, "first"));
    ASSERT_TRUE(AtomicFile::write(path, "second"));
    EXPECT_EQ(test::readFile(path), "second");
    // Temporaries start with a dot, so hidden files have to be counted too; the one entry is
    // settings.json itself.
    EXPECT_EQ(QDir(dir.file("a/b/c")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicFileTest, KeepsThePermissionsOfTheFileItReplaces)
{
    test::TempDir dir;
    const QString path = dir.write("secret.json", "old");
    ::chmod(QFile::encodeName(path).constData(), 0600);
    // A rename puts a new file with a mode of its own in place, so the old 0600 has to be carried
    // over or a private file could become readable to others.
    ASSERT_TRUE(AtomicFile::write(path, "new"));
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(AtomicFileTest, FailureLeavesTheOldFile)
{
    test::TempDir dir;
    // The target is a folder: the rename must fail and the folder must survive untouched.
    QDir().mkpath(dir.file("taken/inner"));
    QString error;
    EXPECT_FALSE(AtomicFile::write(dir.file("taken"), "data", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(dir.file("taken/inner")).isDir());
    // Folders are not counted, so "taken" doesn't show here; zero means that the failed write took
    // its temporary away again.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);

    // A parent that is a file can't be created.
    dir.write("plain", "x");
    EXPECT_FALSE(AtomicFile::write(dir.file("plain/child.json"), "data", &error));
    EXPECT_EQ(test::readFile(dir.file("plain")), "x");
}

TEST(AtomicFileTest, WritesThroughSymbolicLinks)
{
    test::TempDir dir;
    const QString target = dir.write("real/defaults.json", "old");
    const QString link = dir.file("config/defaults.json");
    QDir().mkpath(dir.file("config"));
    // A relative target counts from the link's own folder: config/ plus ../real/defaults.json
    // gives real/defaults.json, whatever the working folder is.
    ASSERT_TRUE(QFile::link(QStringLiteral("../real/defaults.json"), link)); // relative, as users make them
    const QString chained = dir.file("chained.json");
    ASSERT_TRUE(QFile::link(link, chained));

    // Two hops lead to the file: chained.json to config/defaults.json to real/defaults.json.
    // Renaming over either link would turn it into a plain file and leave the real one with its
    // old content.
    ASSERT_TRUE(AtomicFile::write(chained, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(chained).isSymLink());
    EXPECT_EQ(test::readFile(target), "new");
    // The one entry is the link itself, so no temporary was left beside it. QDir::System would
    // list even a link with a missing target.
    EXPECT_EQ(QDir(dir.file("config")).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);

    // A link whose target doesn't exist yet creates the target.
    const QString dangling = dir.file("dangling.json");
    ASSERT_TRUE(QFile::link(dir.file("real/later.json"), dangling));
    ASSERT_TRUE(AtomicFile::write(dangling, "later"));
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(test::readFile(dir.file("real/later.json")), "later");
}

TEST(AtomicFileTest, RemovesTemporariesOfKilledWritesButNotThoseInUse)
{
    test::TempDir dir;
    const QString abandoned = dir.write(".defaults.json.tmp-1x9k2", "half written");
    // This belongs to another file than the one written below, so the cleanup has to cover the
    // whole folder and not just the target's own leftovers.
    const QString abandonedOther = dir.write(".bookmarks.json.tmp-zz01", "half");
    const QString inUse = dir.write(".bookmarks.json.tmp-a7b8", "being written");
    // Neither this name, with its "!", nor the ".move-" name below has the form of the temporaries
    // above, so both must stay although nobody holds a lock on them.
    const QString notOurs = dir.write(".notes.tmp-draft!", "someone else's");
    const QString moving = dir.write(".song.flac.move-3k", "a move in progress");
    // A writer in another process holds its temporary locked until it renames it.
    const int writer = ::open(QFile::encodeName(inUse).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // A flock belongs to the open file description, so another open of the same file meets the
    // lock even within one process. That lets this descriptor play the other writer.
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    ASSERT_TRUE(AtomicFile::write(dir.file("defaults.json"), "{}"));
    EXPECT_FALSE(QFile::exists(abandoned));
    EXPECT_FALSE(QFile::exists(abandonedOther));
    EXPECT_TRUE(QFile::exists(inUse));
    EXPECT_TRUE(QFile::exists(notOurs));
    EXPECT_TRUE(QFile::exists(moving));
    EXPECT_EQ(test::readFile(dir.file("defaults.json")), "{}");
    ::close(writer);
}

TEST(FileMoveTest, MovesAndNeverReplaces)
{
    test::TempDir dir;
    const QString source = dir.write("source.txt", "source");
    const QString taken = dir.write("taken.txt", "taken");

    const MoveResult refused = FileMove::moveNoReplace(source, taken);
    EXPECT_EQ(refused.outcome, MoveOutcome::DestinationExists);
    EXPECT_EQ(test::readFile(taken), "taken");
    EXPECT_EQ(test::readFile(source), "source");

    const MoveResult moved = FileMove::moveNoReplace(source, dir.file("moved.txt"));
    EXPECT_TRUE(moved.ok());
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(test::readFile(dir.file("moved.txt")), "source");

    // A missing source has an outcome of its own, apart from a taken destination.
    EXPECT_EQ(FileMove::moveNoReplace(dir.file("missing"), dir.file("x")).outcome, MoveOutcome::Failed);
}

TEST(FileMoveTest, MovesFolders)
{
    test::TempDir dir;
    dir.write("folder/inside.txt", "in");
    QDir().mkpath(dir.file("existing"));
    // The existing folder is empty on purpose: a plain POSIX rename would silently replace an
    // empty folder, so the refusal needs more than that.
    EXPECT_EQ(FileMove::moveNoReplace(dir.file("folder"), dir.file("existing")).outcome, MoveOutcome::DestinationExists);
    EXPECT_TRUE(FileMove::moveNoReplace(dir.file("folder"), dir.file("renamed")).ok());
    EXPECT_EQ(test::readFile(dir.file("renamed/inside.txt")), "in");
}

TEST(FileMoveTest, CrossesFileSystemsByCopying)
{
    // /dev/shm is a tmpfs on Linux; skip where it is missing or on the same device.
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        GTEST_SKIP() << "no /dev/shm";
    QTemporaryDir shm(QStringLiteral("/dev/shm/varnel-test-XXXXXX"));
    test::TempDir dir;
    struct stat a {}, b {};
    ::stat(QFile::encodeName(shm.path()).constData(), &a);
    ::stat(QFile::encodeName(dir.path()).constData(), &b);
    // A rename can't cross devices, so the copying is reached only when the two device numbers
    // differ.
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << "temporary folder and /dev/shm share a file system";

    const QString source = shm.filePath("song.flac");
    {
        // The block closes the file before the move, so its buffered bytes are on disk by then.
        QFile out(source);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("audio bytes");
    }
    dir.write("taken.flac", "other");
    EXPECT_EQ(FileMove::moveNoReplace(source, dir.file("taken.flac")).outcome, MoveOutcome::DestinationExists);
    EXPECT_TRUE(QFile::exists(source));

    ASSERT_TRUE(FileMove::moveNoReplace(source, dir.file("song.flac")).ok());
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(test::readFile(dir.file("song.flac")), "audio bytes");
    // The two files are taken.flac and song.flac; a partial copy left behind, hidden or not, would
    // make it three.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}
