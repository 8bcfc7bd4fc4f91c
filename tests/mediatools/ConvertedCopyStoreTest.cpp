/*
 * Checks where converted copies of videos are kept, how they are found again, measured and
 * removed, and how a copy takes its original's place. A copy's name is a key made from the
 * source's path and modification time, so the tests set that time by hand before asking for a key.
 * Two things decide the folder: the volume root lookup, which is shared by the whole process and
 * replaced by the fixture, and XDG_DATA_HOME, which points into a temporary folder. Each test
 * therefore works on its own pretend disks and data folder.
 */
#include "mediatools/ConvertedCopyStore.h"

#include "mediatools/CacheKey.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace varnel;

namespace {

// Sets whole seconds, which makes the expected texts and keys exact. ASSERT_EQ needs a function
// returning void, and a failure leaves only this helper, not the test that called it.
void setModificationTime(const QString& path, time_t seconds)
{
    struct utimbuf times {seconds, seconds};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// A home with its own data folder, and two pretend volumes: "disk" (its root writable, like
// a removable disk) and "system" (its root read-only, like the startup disk).
class ConvertedCopyStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(disk());
        QDir().mkpath(systemRoot() + QStringLiteral("/videos"));
        // The existence check comes first, so a missing file has no volume root even when its path
        // lies under the disk. The lambda keeps `this`, which is why TearDown must take it out
        // again.
        ConvertedCopyStore::setVolumeRootLookupForTesting([this](const QString& path) -> std::optional<QString> {
            if (!QFileInfo::exists(path))
                return std::nullopt;
            // The added slash limits the match to paths inside the folder; a sibling whose name
            // merely begins the same way doesn't match.
            if (path.startsWith(disk() + QLatin1Char('/')))
                return disk();
            // A root no one may write into (it can't even be entered), like the startup disk's.
            if (path.startsWith(systemRoot() + QLatin1Char('/')))
                return dir.file(QStringLiteral("locked-root"));
            return QStringLiteral("/");
        });
    }
    // The lookup outlives the fixture, so leaving it set would let a later test call into a
    // destroyed object.
    void TearDown() override { ConvertedCopyStore::setVolumeRootLookupForTesting({}); }

    QString disk() const { return dir.file(QStringLiteral("disk")); }
    QString systemRoot() const { return dir.file(QStringLiteral("system")); }
    QString appSupport() const { return dir.file(QStringLiteral("data/Olvex Varnel")); }

    // Must stay declared before env, whose initialiser calls dir.file(); members are built in the
    // order of their declaration.
    test::TempDir dir;
    test::ScopedEnv env{"XDG_DATA_HOME", dir.file(QStringLiteral("data"))};
};

} // namespace

TEST(CacheKeyTest, NamesFollowThePathAndTheModificationTime)
{
    test::TempDir dir;
    const QString file = dir.write(QStringLiteral("a.ogg"), "x");
    setModificationTime(file, 1'700'000'000);
    // The text always carries a decimal part here, and a missing file reads as "0.0" instead of
    // failing.
    EXPECT_EQ(CacheKey::modificationSecondsText(file), QStringLiteral("1700000000.0"));
    EXPECT_EQ(CacheKey::modificationSecondsText(dir.file(QStringLiteral("missing"))), QStringLiteral("0.0"));

    const QString key = CacheKey::forPath(file);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{24}$")).match(key).hasMatch());
    EXPECT_EQ(key, CacheKey::forPath(file));
    setModificationTime(file, 1'700'000'001);
    // One second's difference is enough for a new key, which is how a changed source stops
    // matching its older copies.
    EXPECT_NE(key, CacheKey::forPath(file));

    // A link and its target are two names.
    const QString link = dir.file(QStringLiteral("link.ogg"));
    // Both names lead to the same file with the same time, so only the unresolved path can make
    // the keys differ.
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_NE(CacheKey::forPath(link), CacheKey::forPath(file));
}

TEST_F(ConvertedCopyStoreTest, NewCopiesGoToAWritableVolumeRootElseToTheDataFolder)
{
    const QString external = disk() + QStringLiteral("/films/clip.mkv");
    QDir().mkpath(QFileInfo(external).path());
    // Opening for writing creates the empty file, which the fixture's lookup needs: it gives no
    // root for a path that doesn't exist.
    QFile(external).open(QIODevice::WriteOnly);

    const QString output = ConvertedCopyStore::outputURL(external, QStringLiteral("mp4"));
    EXPECT_EQ(output, disk() + QStringLiteral("/.Olvex Varnel Converted/") + ConvertedCopyStore::key(external)
                          + QStringLiteral(".mp4"));
    // outputURL makes the folder as well as naming the file, so a caller can start writing at
    // once.
    EXPECT_TRUE(QFileInfo(QFileInfo(output).path()).isDir());

    // A source whose volume can't be told (it is missing) goes to the data folder.
    const QString missing = disk() + QStringLiteral("/gone.mkv");
    EXPECT_EQ(ConvertedCopyStore::volumeDirectory(missing), appSupport() + QStringLiteral("/Converted"));

    const QString internal = dir.write(QStringLiteral("system/videos/a.mkv"), "video");
    // The lookup does find a root for this file, but one that can't be written to, so the choice
    // falls back to the data folder just as it does without a root.
    EXPECT_EQ(ConvertedCopyStore::volumeDirectory(internal), appSupport() + QStringLiteral("/Converted"));
}

TEST_F(ConvertedCopyStoreTest, FindsCopiesInEveryCandidateFolderUntilTheSourceChanges)
{
    const QString source = dir.write(QStringLiteral("disk/clip.mkv"), "video");
    // The time has to be fixed before the key is taken on the next line, since `name` is reused
    // for the copies below.
    setModificationTime(source, 1'600'000'000);
    const QString name = ConvertedCopyStore::key(source) + QStringLiteral(".mp4");
    EXPECT_EQ(ConvertedCopyStore::existingCopy(source, QStringLiteral("mp4")), std::nullopt);

    // Only in the older cache folder.
    const QString legacy = dir.write(QStringLiteral("data/Olvex Varnel/VideoCache/") + name, "copy");
    // New copies go to Converted, yet VideoCache is still searched, so copies already lying there
    // stay usable.
    EXPECT_EQ(ConvertedCopyStore::existingCopy(source, QStringLiteral("mp4")), legacy);

    // The same file through "." and ".." has the same key.
    const QString roundabout = disk() + QStringLiteral("/./films/../clip.mkv");
    // No films folder is made in this test, so the path has to be tidied as text; asking the file
    // system to resolve it would fail. The modification time must then come from the tidied path
    // too.
    EXPECT_EQ(ConvertedCopyStore::key(roundabout), ConvertedCopyStore::key(source));

    // The volume folder comes first.
    const QString onVolume = dir.write(QStringLiteral("disk/.Olvex Varnel Converted/") + name, "copy");
    EXPECT_EQ(ConvertedCopyStore::existingCopy(source, QStringLiteral("mp4")), onVolume);

    setModificationTime(source, 1'600'000'500);
    // Both copies are still on disk, but their names hold the old key, so neither answers for the
    // changed source.
    EXPECT_EQ(ConvertedCopyStore::existingCopy(source, QStringLiteral("mp4")), std::nullopt);
}

TEST_F(ConvertedCopyStoreTest, MeasuresAndEmptiesEachFolderOnce)
{
    const QString a = dir.write(QStringLiteral("disk/a.mkv"), "a");
    const QString b = dir.write(QStringLiteral("disk/b.mkv"), "b");
    // Folders that don't exist yet count as empty, not as an error.
    EXPECT_EQ(ConvertedCopyStore::totalSize({a, b}), 0);
    // Both sources lie on one volume, so its folder is listed once. Listed per source, its 110
    // bytes below would be counted twice and give 1225 instead of 1115.
    EXPECT_EQ(ConvertedCopyStore::candidateDirectories({a, b}),
              (QStringList{disk() + QStringLiteral("/.Olvex Varnel Converted"), appSupport() + QStringLiteral("/Converted"),
                           appSupport() + QStringLiteral("/VideoCache")}));

    dir.write(QStringLiteral("disk/.Olvex Varnel Converted/x.mp4"), QByteArray(100, 'x'));
    dir.write(QStringLiteral("disk/.Olvex Varnel Converted/.hidden.srt"), QByteArray(10, 'x'));
    dir.write(QStringLiteral("data/Olvex Varnel/Converted/y.mp4"), QByteArray(1000, 'y'));
    dir.write(QStringLiteral("data/Olvex Varnel/VideoCache/z.mp4"), QByteArray(5, 'z'));
    dir.write(QStringLiteral("disk/.Olvex Varnel Originals/a.mkv"), "original");
    // 100 + 10 + 1000 + 5 = 1115: the hidden file counts, and the 8 bytes in the Originals folder
    // don't.
    EXPECT_EQ(ConvertedCopyStore::totalSize({a, b}), 1115);

    ConvertedCopyStore::removeAll({a, b});
    EXPECT_EQ(ConvertedCopyStore::totalSize({a, b}), 0);
    EXPECT_FALSE(QFileInfo::exists(disk() + QStringLiteral("/.Olvex Varnel Converted")));
    // The Originals folder holds people's own replaced files, not copies that can be made again,
    // so emptying the store must leave it alone.
    EXPECT_TRUE(QFileInfo::exists(disk() + QStringLiteral("/.Olvex Varnel Originals/a.mkv")));
}

TEST_F(ConvertedCopyStoreTest, UniqueNamesCountFromTwoThenTakeUuidCharacters)
{
    const QString folder = dir.file(QStringLiteral("names"));
    QDir().mkpath(folder);
    // uniqueURL only picks a free name and creates nothing, so the test writes each file itself to
    // make the name taken.
    EXPECT_EQ(ConvertedCopyStore::uniqueURL(folder, "clip", "mp4"), folder + QStringLiteral("/clip.mp4"));
    dir.write(QStringLiteral("names/clip.mp4"), "");
    EXPECT_EQ(ConvertedCopyStore::uniqueURL(folder, "clip", "mp4"), folder + QStringLiteral("/clip 2.mp4"));
    // Takes every numbered name from "clip 2" to "clip 99". After that the name ends in six
    // uppercase hex characters instead of "clip 100".
    for (int n = 2; n <= 99; ++n)
        dir.write(QStringLiteral("names/clip %1.mp4").arg(n), "");
    const QString name = QFileInfo(ConvertedCopyStore::uniqueURL(folder, "clip", "mp4")).fileName();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^clip [0-9A-F]{6}\\.mp4$")).match(name).hasMatch()) << name.toStdString();
}

TEST_F(ConvertedCopyStoreTest, ReplacingAnOriginalSwapsInTheCopyWithItsSubtitles)
{
    const QString original = dir.write(QStringLiteral("disk/films/clip.mkv"), "original");
    // The key depends on the original's path and time, so the original must be written first.
    const QString copy = ConvertedCopyStore::outputURL(original, QStringLiteral("mp4"));
    dir.write(QStringLiteral("disk/.Olvex Varnel Converted/") + QFileInfo(copy).fileName(), "copy");
    // Same source, same key: the subtitles share the copy's base name and differ only in
    // extension.
    const QString storeSubtitles = ConvertedCopyStore::outputURL(original, QStringLiteral("srt"));
    QFile subtitles(storeSubtitles);
    ASSERT_TRUE(subtitles.open(QIODevice::WriteOnly));
    subtitles.write("1\n00:00:00,000 --> 00:00:01,000\nHi\n");
    subtitles.close();
    // Occupies the name the original would get in the Originals folder, so it has to arrive there
    // as "clip 2.mkv" and this older file is not overwritten.
    dir.write(QStringLiteral("disk/.Olvex Varnel Originals/clip.mkv"), "an older original");

    const auto result = ConvertedCopyStore::replaceOriginal(original, copy);
    ASSERT_TRUE(result.newPath) << result.error.toStdString();
    // The copy leaves its key behind: it takes the original's folder and base name and keeps its
    // own extension.
    EXPECT_EQ(*result.newPath, disk() + QStringLiteral("/films/clip.mp4"));
    EXPECT_TRUE(QFileInfo::exists(disk() + QStringLiteral("/films/clip.srt")));
    EXPECT_FALSE(QFileInfo::exists(original));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(storeSubtitles));
    QFile moved(disk() + QStringLiteral("/.Olvex Varnel Originals/clip 2.mkv"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    // Reading the contents shows that it was this original that moved, not the older one under a
    // new number.
    EXPECT_EQ(moved.readAll(), "original");
}

TEST_F(ConvertedCopyStoreTest, ReplacingAnMp4KeepsBothNamesAndExistingSubtitles)
{
    // With the same extension the copy can't take the original's name while that file is still
    // there, so it becomes "clip 2.mp4".
    const QString original = dir.write(QStringLiteral("disk/clip.mp4"), "original");
    dir.write(QStringLiteral("disk/clip 2.srt"), "mine");
    const QString copy = dir.write(QStringLiteral("disk/.Olvex Varnel Converted/k.mp4"), "copy");
    // replaceOriginal is given only the copy's path and finds these subtitles by its base name,
    // here "k"; the name need not be a real key.
    const QString storeSubtitles = dir.write(QStringLiteral("disk/.Olvex Varnel Converted/k.srt"), "store");

    const auto result = ConvertedCopyStore::replaceOriginal(original, copy);
    ASSERT_TRUE(result.newPath) << result.error.toStdString();
    EXPECT_EQ(*result.newPath, disk() + QStringLiteral("/clip 2.mp4"));
    // The store's subtitles are removed even though they weren't used, because a file of that name
    // already stood beside the new video.
    EXPECT_FALSE(QFileInfo::exists(storeSubtitles));
    QFile kept(disk() + QStringLiteral("/clip 2.srt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "mine");
}

TEST_F(ConvertedCopyStoreTest, AFailedReplacementLeavesOnlyTheOriginalInTheLibrary)
{
    // The original can't be moved (it is gone by the time the last step runs).
    const QString original = disk() + QStringLiteral("/films/vanished.mkv");
    // The folder exists but the original doesn't, so the copy can be put in place and only moving
    // the original away fails.
    QDir().mkpath(disk() + QStringLiteral("/films"));
    const QString copy = dir.write(QStringLiteral("disk/.Olvex Varnel Converted/k.mp4"), "copy");
    const QString storeSubtitles = dir.write(QStringLiteral("disk/.Olvex Varnel Converted/k.srt"), "store");

    const auto result = ConvertedCopyStore::replaceOriginal(original, copy);
    // Failure shows as an empty newPath with a reason in error, so newPath must be checked before
    // it is used.
    EXPECT_FALSE(result.newPath);
    EXPECT_FALSE(result.error.isEmpty());
    // Copy and subtitles are back in the store under their old names, so a failed replacement
    // loses no converted work and can be tried again.
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_TRUE(QFileInfo::exists(storeSubtitles));
    EXPECT_FALSE(QFileInfo::exists(disk() + QStringLiteral("/films/vanished.mp4")));
    EXPECT_FALSE(QFileInfo::exists(disk() + QStringLiteral("/films/vanished.srt")));
}

TEST_F(ConvertedCopyStoreTest, OriginalsStayBesideTheOriginalWhenTheVolumeRootIsReadOnly)
{
    // The fixture reports a root for this path that can't be written to, so the Originals folder
    // can't go there and is made in the video's own folder.
    const QString original = dir.write(QStringLiteral("system/videos/clip.avi"), "original");
    const QString copy = dir.write(QStringLiteral("data/Olvex Varnel/Converted/k.mp4"), "copy");
    const auto result = ConvertedCopyStore::replaceOriginal(original, copy);
    ASSERT_TRUE(result.newPath) << result.error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(systemRoot() + QStringLiteral("/videos/.Olvex Varnel Originals/clip.avi")));
}

// Every test program names the volume roots itself, so no test writes a copy outside its own
// folders, whatever the real mount table says (as root, "/" is writable).
TEST(ConvertedCopyStoreTestVolumeTest, TestsNameTheOnlyVolumeRoot)
{
    // This test doesn't use the fixture, so no lookup function is installed and the volume root
    // comes from the environment variable instead.
    test::TempDir dir;
    test::ScopedEnv data{"XDG_DATA_HOME", dir.file(QStringLiteral("data"))};
    const QString dataFolder = dir.file(QStringLiteral("data/Olvex Varnel/Converted"));
    const QString loose = dir.write(QStringLiteral("films/clip.mkv"), "video");
    // The root named further down isn't set yet, so this file belongs to no usable volume and its
    // copy goes to the data folder.
    EXPECT_EQ(ConvertedCopyStore::outputURL(loose, QStringLiteral("mp4")),
              dataFolder + QLatin1Char('/') + ConvertedCopyStore::key(loose) + QStringLiteral(".mp4"));

    // Takes effect from here to the end of the test; the lookups below see "disk" as a volume
    // root.
    test::ScopedEnv root{ConvertedCopyStore::kTestVolumeRootVariable, dir.file(QStringLiteral("disk"))};
    const QString onDisk = dir.write(QStringLiteral("disk/films/clip.mkv"), "video");
    EXPECT_EQ(ConvertedCopyStore::volumeRoot(onDisk), dir.file(QStringLiteral("disk")));
    EXPECT_EQ(ConvertedCopyStore::outputURL(onDisk, QStringLiteral("mp4")),
              dir.file(QStringLiteral("disk/.Olvex Varnel Converted/")) + ConvertedCopyStore::key(onDisk)
                  + QStringLiteral(".mp4"));
    // "diskette" begins with "disk" but is another folder, so roots have to be compared by whole
    // path parts.
    EXPECT_EQ(ConvertedCopyStore::volumeRoot(dir.file(QStringLiteral("diskette/clip.mkv"))), std::nullopt);
    // Naming a root changes nothing for files outside it.
    EXPECT_EQ(ConvertedCopyStore::volumeDirectory(loose), dataFolder);
}
