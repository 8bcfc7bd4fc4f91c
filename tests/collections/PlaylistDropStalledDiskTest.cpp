// Drops onto the playlists page from a disk that stops answering (a gocryptfs mount under
// kill -STOP): the window goes on while the drop waits for its disk, and once the disk answers
// the drop makes the playlists it always made, in drop order.
#include "collections/PlaylistsModel.h"
#include "collections/PlaylistsPage.h"

#include "library/SecureModeState.h"
#include "support/StoppedDiskWatchdog.h"
#include "support/StoppedMount.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

namespace varnel {
namespace {

// Paths starting with "@/" lie on the stopped disk, the others in a folder that answers.
struct DropCase {
    const char* name;
    QList<QStringList> drops;
    QStringList playlists;        // names, in the order made
    QList<QStringList> entries;   // each playlist's files, in the same notation
};

void PrintTo(const DropCase& drop, std::ostream* out)
{
    *out << drop.name;
}

class PlaylistDropStalledDiskTest : public testing::TestWithParam<DropCase> {
protected:
    void SetUp() override
    {
        if (!test::fuseWorks())
            GTEST_SKIP() << "no FUSE or gocryptfs";
        mount = std::make_unique<test::GocryptfsMount>(dir, dir.file("cipher"), dir.file("Shared"));
        ASSERT_TRUE(mount->mounted());
        for (const char* file : {"@/Album/2.flac", "@/Album/Disc/1.mp3", "@/Album/notes.txt", "@/loose.mp3", "Other/song.ogg"})
            ASSERT_TRUE(write(path(QString::fromUtf8(file))));
        model = std::make_unique<PlaylistsModel>(state.file(QStringLiteral("playlists.json")));
        page = std::make_unique<PlaylistsPage>(*model, SecureModeState::shared(), PlaylistsPage::Hooks{});
    }

    QString path(const QString& spelled) const
    {
        return spelled.startsWith(QStringLiteral("@/")) ? mount->point() + spelled.mid(1) : healthy.file(spelled);
    }
    static bool write(const QString& file)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write("x") == 1;
    }
    QList<QUrl> urls(const QStringList& spelled) const
    {
        QList<QUrl> listed;
        for (const QString& entry : spelled)
            listed << QUrl::fromLocalFile(path(entry));
        return listed;
    }
    QStringList names() const
    {
        QStringList listed;
        for (const Playlist& playlist : model->collection().playlists)
            listed << playlist.name;
        return listed;
    }

    test::TempDir dir;
    test::TempDir healthy;
    test::TempDir state;
    std::unique_ptr<test::GocryptfsMount> mount;
    std::unique_ptr<PlaylistsModel> model;
    std::unique_ptr<PlaylistsPage> page;
};

TEST_P(PlaylistDropStalledDiskTest, TheWindowGoesOnAndTheDropEndsAsBeforeOnceTheDiskAnswers)
{
    const DropCase& drop = GetParam();
    {
        test::StoppedDiskWatchdog stopped(*mount, std::chrono::seconds(30));
        ASSERT_TRUE(stopped.stopped());
        ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(mount->point() + "/Album"));
        test::MainThreadHeartbeat heartbeat;
        for (const QStringList& dropped : drop.drops)
            EXPECT_TRUE(page->acceptDrop(urls(dropped))) << "taken without waiting for the disk";
        QTest::qWait(500);
        EXPECT_EQ(names(), QStringList()) << "nothing is made before the disk tells folders from files";
        EXPECT_LT(heartbeat.longestGapMs(), 10000);
    }
    ASSERT_TRUE(test::waitFor([&] { return names().size() == drop.playlists.size() && !page->isReadingDrop(); }, 60'000))
        << names().join(u',').toStdString();
    EXPECT_EQ(names(), drop.playlists);
    for (qsizetype i = 0; i < drop.entries.size(); ++i) {
        QStringList expected;
        for (const QString& entry : drop.entries.at(i))
            expected << path(entry);
        EXPECT_EQ(model->collection().playlists.at(i).trackIDs, expected) << drop.playlists.at(i).toStdString();
    }
    EXPECT_TRUE(page->readingPill()->isHidden());
}

INSTANTIATE_TEST_SUITE_P(
    Drops, PlaylistDropStalledDiskTest,
    testing::Values(
        DropCase{"AFolder", {{"@/Album"}}, {"Album"}, {{"@/Album/2.flac", "@/Album/Disc/1.mp3"}}},
        DropCase{"LooseFilesAndAFolder",
                 {{"@/Album/2.flac", "@/Album", "@/loose.mp3"}},
                 {"Album", "Album"},
                 {{"@/loose.mp3", "@/Album/2.flac"}, {"@/Album/2.flac", "@/Album/Disc/1.mp3"}}},
        // A drop from a disk that answers waits behind the stalled one: playlists keep drop order.
        DropCase{"ALaterDropFromAnotherDisk",
                 {{"@/Album"}, {"Other"}},
                 {"Album", "Other"},
                 {{"@/Album/2.flac", "@/Album/Disc/1.mp3"}, {"Other/song.ogg"}}}),
    [](const testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// A page closed while its drop waits on the disk: the late answer makes nothing, and the
// disk's next drop onto a new page works.
TEST_F(PlaylistDropStalledDiskTest, AnAnswerForAClosedPageIsDropped)
{
    {
        test::StoppedDiskWatchdog stopped(*mount, std::chrono::seconds(30));
        ASSERT_TRUE(stopped.stopped());
        ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(mount->point() + "/Album"));
        ASSERT_TRUE(page->acceptDrop(urls({"@/Album"})));
        page.reset();
    }
    page = std::make_unique<PlaylistsPage>(*model, SecureModeState::shared(), PlaylistsPage::Hooks{});
    ASSERT_TRUE(page->acceptDrop(urls({"@/loose.mp3"})));
    ASSERT_TRUE(test::waitFor([&] { return !names().isEmpty(); }, 60'000));
    // The closed page's folder check was queued first; let its answer come in too.
    QTest::qWait(200);
    EXPECT_EQ(names(), QStringList({"Shared"}));
}

} // namespace
} // namespace varnel
