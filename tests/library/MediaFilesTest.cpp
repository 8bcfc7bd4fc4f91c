#include "library/MediaFiles.h"

#include "LibraryTestSupport.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace varnel {
namespace {

class MediaFilesWalk : public ::testing::Test {
protected:
    QString touch(const QString& relative) { return m_dir.write(relative, {}); }
    QString root() const { return m_dir.path(); }
    QString at(const QString& relative) const { return m_dir.file(relative); }

    test::TempDir m_dir;
};

TEST_F(MediaFilesWalk, ListsMediaFilesOnceInPlainOrder)
{
    touch(QStringLiteral("m/b.mp3"));
    touch(QStringLiteral("m/a/z.mp3"));
    touch(QStringLiteral("m/B.mp3"));
    touch(QStringLiteral("m/a.mp3"));
    touch(QStringLiteral("m/song.MP3"));
    touch(QStringLiteral("m/cover.jpg"));
    touch(QStringLiteral("m/song.mp3.part"));
    // A folder and one of its subfolders, and the same folder twice (spelled differently).
    const MediaWalk walk = walkMediaFolders(
        {at(QStringLiteral("m")), at(QStringLiteral("m/a")), at(QStringLiteral("m/./a/../"))});
    EXPECT_EQ(walk.files, QStringList({at(QStringLiteral("m/B.mp3")), at(QStringLiteral("m/a.mp3")),
                                       at(QStringLiteral("m/a/z.mp3")), at(QStringLiteral("m/b.mp3")),
                                       at(QStringLiteral("m/song.MP3"))}));
    EXPECT_TRUE(walk.unreadableRoots.isEmpty());
}

TEST_F(MediaFilesWalk, SkipsHiddenItemsAndLinksButEntersFoldersNamedLikeMedia)
{
    touch(QStringLiteral("m/.hidden.mp3"));
    touch(QStringLiteral("m/.cache/inside.mp3"));
    touch(QStringLiteral("m/clip.mp4/inside.flac"));
    touch(QStringLiteral("elsewhere/linked.mp3"));
    touch(QStringLiteral("elsewhere/deep/other.mp3"));
    QFile::link(at(QStringLiteral("elsewhere/linked.mp3")), at(QStringLiteral("m/link.mp3")));
    QFile::link(at(QStringLiteral("elsewhere/deep")), at(QStringLiteral("m/linked-folder")));
    EXPECT_EQ(collectMediaFiles({at(QStringLiteral("m"))}), QStringList({at(QStringLiteral("m/clip.mp4/inside.flac"))}));
}

TEST_F(MediaFilesWalk, MissingFoldersContributeNothingAndAreReported)
{
    touch(QStringLiteral("m/a.ogg"));
    EXPECT_TRUE(collectMediaFiles({}).isEmpty());
    const MediaWalk walk = walkMediaFolders({at(QStringLiteral("gone")), at(QStringLiteral("m"))});
    EXPECT_EQ(walk.files, QStringList({at(QStringLiteral("m/a.ogg"))}));
    EXPECT_EQ(walk.unreadableRoots, QStringList({at(QStringLiteral("gone"))}));
}

TEST(MediaFileOrder, GroupsByFolderInFilesOrder)
{
    QStringList files{QStringLiteral("/y/a.mp3"), QStringLiteral("/x/Track 10.mp3"), QStringLiteral("/x/track 2.mp3"),
                      QStringLiteral("/x/sub/a.mp3"), QStringLiteral("/X/b.mp3")};
    std::stable_sort(files.begin(), files.end(), mediaFileOrder);
    // /x and /X compare the same in the Files order and fall through to the names.
    EXPECT_EQ(files, QStringList({QStringLiteral("/X/b.mp3"), QStringLiteral("/x/track 2.mp3"),
                                  QStringLiteral("/x/Track 10.mp3"), QStringLiteral("/x/sub/a.mp3"),
                                  QStringLiteral("/y/a.mp3")}));
    EXPECT_FALSE(mediaFileOrder(QStringLiteral("/x/a.mp3"), QStringLiteral("/x/a.mp3")));
    // Names equal in the Files order fall back to the plain order of the paths.
    EXPECT_TRUE(mediaFileOrder(QStringLiteral("/x/A.mp3"), QStringLiteral("/x/a.mp3")));
    EXPECT_FALSE(mediaFileOrder(QStringLiteral("/x/a.mp3"), QStringLiteral("/x/A.mp3")));
}

} // namespace
} // namespace varnel
