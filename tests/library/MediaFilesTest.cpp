#include "library/MediaFiles.h"

#include "LibraryTestSupport.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    EXPECT_TRUE(walk.unreadableFolders.isEmpty());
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
    EXPECT_EQ(walk.unreadableFolders, QStringList({at(QStringLiteral("gone"))}));
}

// Tests run as root, who can open any folder: the walk runs in a child process that has
// dropped to an unprivileged user, so a folder closed to it is really unreadable there.
TEST_F(MediaFilesWalk, FoldersThatCannotBeOpenedAreReportedAtAnyDepth)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user";
    touch(QStringLiteral("m/open.mp3"));
    touch(QStringLiteral("m/locked/inside.mp3"));
    for (const QString& folder : {m_dir.path(), at(QStringLiteral("m"))})
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(at(QStringLiteral("m/locked"))).constData(), 0700);

    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const MediaWalk walk = walkMediaFolders({at(QStringLiteral("m"))});
        const QByteArray report = (walk.files.join(u'|') + u'\n' + walk.unreadableFolders.join(u'|')).toUtf8();
        [[maybe_unused]] const ssize_t written = ::write(channel[1], report.constData(), static_cast<size_t>(report.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QStringList lines = QString::fromUtf8(report).split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], at(QStringLiteral("m/open.mp3")));
    EXPECT_EQ(lines[1], at(QStringLiteral("m/locked")));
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
