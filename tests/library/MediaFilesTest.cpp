#include "library/MediaFiles.h"

#include "LibraryTestSupport.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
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

// A tag rewrite killed mid-write leaves its hidden temporary beside the file; the next walk of
// the folder deletes it once no write can still be under way, and nothing else that is hidden.
TEST_F(MediaFilesWalk, DeletesATagRewritesLeftoverTemporary)
{
    const auto aged = [this](const QString& relative, time_t age) {
        const QString path = touch(relative);
        const time_t when = ::time(nullptr) - age;
        const struct timeval times[2] = {{when, 0}, {when, 0}};
        ::utimes(QFile::encodeName(path).constData(), times);
        return path;
    };
    constexpr time_t kHour = 3600;
    const QString left = aged(QStringLiteral("m/deep/.varnel-tag-0F2C36C4-6D0C-4B4A-9E3C-2B8D2C1F4A11.flac"), kHour);
    const QString writing = aged(QStringLiteral("m/.varnel-tag-5A4E8B2D-1C3F-4E6A-8B9D-0E1F2A3B4C5D.mp3"), 5);
    const QString notOurs = aged(QStringLiteral("m/.varnel-tag-notes.flac"), kHour);
    const QString hidden = aged(QStringLiteral("m/.hidden.flac"), kHour);
    // Only the editor's exact form: a canonical UUID and a media file's extension.
    const QStringList lookAlikes{
        aged(QStringLiteral("m/.varnel-tag-deadbeefdeadbeefdeadbeefdeadbeefdead.txt"), kHour),
        aged(QStringLiteral("m/.varnel-tag-------------------------------------.x"), kHour),
        aged(QStringLiteral("m/.varnel-tag-deadbeefdeadbeefdeadbeefdeadbeefdead.flac"), kHour),
        aged(QStringLiteral("m/.varnel-tag-0F2C36C4-6D0C-4B4A-9E3C-2B8D2C1F4A11.txt"), kHour),
        aged(QStringLiteral("m/.varnel-tag-0F2C36C4-6D0C-4B4A-9E3C-2B8D2C1F4A11.flac.txt"), kHour),
    };
    QDir(at(QStringLiteral("m"))).mkpath(QStringLiteral(".varnel-tag-1B2C36C4-6D0C-4B4A-9E3C-2B8D2C1F4A11.mp3"));
    touch(QStringLiteral("m/deep/song.flac"));
    EXPECT_EQ(collectMediaFiles({at(QStringLiteral("m"))}), QStringList{at(QStringLiteral("m/deep/song.flac"))});
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_TRUE(QFile::exists(writing));
    EXPECT_TRUE(QFile::exists(notOurs));
    EXPECT_TRUE(QFile::exists(hidden));
    for (const QString& path : lookAlikes)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("m/.varnel-tag-1B2C36C4-6D0C-4B4A-9E3C-2B8D2C1F4A11.mp3"))).isDir());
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

// Latin-1 names from old disks: "n\xe8on" and "n\xe9on" both decode to "n\uFFFDon", which
// names neither file. Such files are left out and counted, also below a folder with such a
// name; files with other bytes than ASCII that are valid UTF-8 stay.
TEST_F(MediaFilesWalk, NamesThatDoNotSurviveDecodingAreSkippedAndCounted)
{
    const auto touchRaw = [&](const QByteArray& relative) {
        const QByteArray full = QFile::encodeName(root()) + '/' + relative;
        QDir().mkpath(QFile::decodeName(full.left(full.lastIndexOf('/'))));
        const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << full.constData();
        ::close(fd);
    };
    touchRaw("m/n\xe8on.mp3");
    touchRaw("m/n\xe9on.mp3");
    touchRaw("m/caf\xc3\xa9.mp3");
    touchRaw("m/plain.flac");
    touchRaw("m/notes\xe9.txt"); // not media: not counted either
    // A folder with such a name can't be entered by path; what it holds can't be played.
    const int made = ::mkdir((QFile::encodeName(root()) + "/m/d\xe9j\xe0").constData(), 0755);
    ASSERT_EQ(made, 0);
    touchRaw("m/d\xe9j\xe0/inside.ogg");
    ::mkdir((QFile::encodeName(root()) + "/m/d\xe9j\xe0/deeper").constData(), 0755);
    touchRaw("m/d\xe9j\xe0/deeper/two.opus");

    const MediaWalk walk = walkMediaFolders({at(QStringLiteral("m"))});
    EXPECT_EQ(walk.files, QStringList({at(QStringLiteral("m/caf\u00e9.mp3")), at(QStringLiteral("m/plain.flac"))}));
    EXPECT_EQ(walk.unreadableNames, 4);
    EXPECT_TRUE(walk.unreadableFolders.isEmpty());
    EXPECT_FALSE(walk.stopped);
    for (const QString& file : walk.files)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();

    EXPECT_TRUE(isReadableFileName("plain name.mp3"));
    EXPECT_TRUE(isReadableFileName("caf\xc3\xa9"));
    EXPECT_TRUE(isReadableFileName("\xef\xbf\xbd")); // a real U+FFFD in the name
    EXPECT_FALSE(isReadableFileName("n\xe8on"));
    EXPECT_FALSE(isReadableFileName("\xc3")); // cut inside a sequence
    EXPECT_EQ(unreadableNamesNotice(3), QStringLiteral("3 files with names this system can't read were skipped"));
}

TEST_F(MediaFilesWalk, AStopRequestEndsTheWalk)
{
    touch(QStringLiteral("m/a.mp3"));
    touch(QStringLiteral("m/sub/b.mp3"));
    std::stop_source stop;
    stop.request_stop();
    const MediaWalk walk = walkMediaFolders({at(QStringLiteral("m")), at(QStringLiteral("m/sub"))}, stop.get_token());
    EXPECT_TRUE(walk.stopped);
    EXPECT_TRUE(walk.files.isEmpty());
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
