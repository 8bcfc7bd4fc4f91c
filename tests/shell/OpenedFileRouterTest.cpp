/*
 * Drives the router that takes file paths handed to the application and opens them as audio or
 * video. Fakes replace the library, player, video session and main window; the last three write to
 * one shared log, so a test can check the order of events across them. Paths handed over before
 * the terms are accepted are held, and setAccepted(true) opens them in arrival order. After that a
 * path opens at once, unless earlier ones are still waiting for the event loop. The last part
 * covers turning command line arguments into such paths.
 */
#include "shell/OpenedFileRouter.h"

#include "FakeOpenedFileServices.h"

#include <QTest>

#include <gtest/gtest.h>

namespace varnel {
namespace {

class OpenedFileRouterTest : public ::testing::Test {
protected:
    // Declared before the fakes that receive it, since members are built in declaration order.
    test::OpenedFileLog m_log;
    test::FakeOpenedFileLibrary m_library;
    test::FakePlayer m_player{m_log};
    test::FakeVideoSession m_video{m_log};
    test::FakeMainWindow m_window{m_log};

    OpenedFileRouter makeRouter(bool accepted)
    {
        return OpenedFileRouter(m_library, m_player, m_video, m_window, accepted);
    }
};

struct RouteCase {
    const char* name;
    const char* path;
    QStringList expected;
    // Found by GoogleTest through argument lookup, so a failure names the case and doesn't dump
    // the struct's bytes.
    friend void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }
};

class OpenedFileRouteTest : public OpenedFileRouterTest, public ::testing::WithParamInterface<RouteCase> {};

// Each path goes through twice, once held and once after acceptance, and must leave the same
// events both times. An unsupported file such as notes.txt expects an empty list: it neither plays
// nor raises the window, and it doesn't stay in the held list either.
TEST_P(OpenedFileRouteTest, RoutesByTierOnlyAfterAcceptance)
{
    OpenedFileRouter router = makeRouter(false);
    router.handOver(QString::fromUtf8(GetParam().path));
    EXPECT_TRUE(m_log.events.isEmpty()) << "nothing plays and no window comes forward before acceptance";

    router.setAccepted(true);
    EXPECT_EQ(m_log.events, GetParam().expected);
    EXPECT_TRUE(router.heldFiles().isEmpty());

    m_log.events.clear();
    router.handOver(QString::fromUtf8(GetParam().path));
    EXPECT_EQ(m_log.events, GetParam().expected) << "after acceptance a file opens at once";
}

// The expected events also fix the order within one file: "play" or "video" comes first, then
// "show". The capital extension case shows that the file type is matched without regard to case
// while the path keeps its spelling.
INSTANTIATE_TEST_SUITE_P(Tiers, OpenedFileRouteTest,
    ::testing::Values(RouteCase{"NativeAudio", "/music/song.mp3", {"play /music/song.mp3", "show"}},
        RouteCase{"FfmpegAudio", "/music/song.opus", {"play /music/song.opus", "show"}},
        RouteCase{"CapitalExtension", "/music/SONG.FLAC", {"play /music/SONG.FLAC", "show"}},
        RouteCase{"NativeVideo", "/films/clip.mp4", {"video /films/clip.mp4", "show"}},
        RouteCase{"PendingVideo", "/films/clip.mkv", {"video /films/clip.mkv", "show"}},
        RouteCase{"Text", "/docs/notes.txt", {}},
        RouteCase{"NoExtension", "/docs/README", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenedFileRouterTest, HeldFilesOpenOneByOneInArrivalOrderWithDuplicates)
{
    OpenedFileRouter router = makeRouter(false);
    router.handOver(QStringList{"/a/one.mp3", "/a/two.mkv", "/a/one.mp3", "/a/skip.txt"});
    // Holding doesn't sort or filter: the duplicate and the text file count too. The text file
    // drops out only on opening, so four held paths give three openings.
    EXPECT_EQ(router.heldFiles().size(), 4);
    // Saying again that the terms are not accepted must neither open nor lose the held files.
    router.setAccepted(false);
    EXPECT_TRUE(m_log.events.isEmpty());

    router.setAccepted(true);
    EXPECT_EQ(m_log.events,
        (QStringList{"play /a/one.mp3", "show", "video /a/two.mkv", "show", "play /a/one.mp3", "show"}));
    EXPECT_TRUE(router.heldFiles().isEmpty());

    m_log.events.clear();
    router.setAccepted(true);
    EXPECT_TRUE(m_log.events.isEmpty()) << "the held files are opened once";
}

// Opening a very long list in one go would block the interface, so the router opens kBatchSize
// files inside handOver and leaves the others to the event loop. A file that arrives meanwhile
// joins the end of the queue and doesn't overtake it.
TEST_F(OpenedFileRouterTest, AHugeHandOverOpensInBatchesOnTheEventLoopInOrder)
{
    OpenedFileRouter router = makeRouter(true);
    QStringList paths;
    for (int index = 0; index < 1000; ++index)
        paths.append(QStringLiteral("/music/%1.mp3").arg(index));
    router.handOver(paths);
    EXPECT_EQ(m_player.played.size(), OpenedFileRouter::kBatchSize) << "one batch now, the rest later";
    router.handOver(QStringLiteral("/music/last.mp3"));
    EXPECT_EQ(m_player.played.size(), OpenedFileRouter::kBatchSize) << "a later file waits its turn";

    // This macro runs the event loop while it waits, which is what lets the remaining batches
    // open. The total is the 1000 listed files plus the later one.
    QTRY_COMPARE_WITH_TIMEOUT(router.waitingToOpen(), 0, 30000);
    ASSERT_EQ(m_player.played.size(), 1001);
    for (int index = 0; index < 1000; ++index)
        ASSERT_EQ(m_player.played[index].id, paths[index]);
    EXPECT_EQ(m_player.played.last().id, QStringLiteral("/music/last.mp3"));
}

TEST_F(OpenedFileRouterTest, ALibraryFilePlaysWithItsTagsAndAnOutsideFileAsAStandaloneTrack)
{
    Track known;
    known.id = QStringLiteral("/music/known.flac");
    known.title = QStringLiteral("Known Title");
    known.artist = QStringLiteral("Band");
    known.album = QStringLiteral("Record");
    known.rating = 4;
    known.playCount = 12;
    m_library.tracks.append(known);

    OpenedFileRouter router = makeRouter(true);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    // A fixed clock makes the time stamped on a stand-alone track an exact value to compare with.
    router.setClock([now] { return now; });
    router.handOver(QStringLiteral("/music/known.flac"));
    router.handOver(QStringLiteral("/elsewhere/Some Song.live.mp3"));
    router.handOver(QStringLiteral("/music/KNOWN.flac")); // paths compare exactly

    ASSERT_EQ(m_player.played.size(), 3);
    // The whole library track reaches the player, with its rating and play count, and not a new
    // one built from the path.
    EXPECT_EQ(m_player.played[0], known);
    const Track& outside = m_player.played[1];
    EXPECT_EQ(outside.id, QStringLiteral("/elsewhere/Some Song.live.mp3"));
    // Only the last suffix is cut for the title: "Some Song.live.mp3" becomes "Some Song.live".
    EXPECT_EQ(outside.title, QStringLiteral("Some Song.live"));
    EXPECT_EQ(outside.artist, QStringLiteral("Unknown Artist"));
    EXPECT_EQ(outside.album, QStringLiteral("Unknown Album"));
    EXPECT_EQ(outside.genre, QString());
    EXPECT_EQ(outside.durationSeconds, 0);
    EXPECT_EQ(outside.rating, 0);
    EXPECT_EQ(outside.playCount, 0);
    EXPECT_EQ(outside.addedAt, now);
    // The title comes from the file name and not from the tags of known.flac, so the path in other
    // letters was taken as an outside file.
    EXPECT_EQ(m_player.played[2].title, QStringLiteral("KNOWN"));
    EXPECT_EQ(m_library.tracks.size(), 1) << "a stand-alone track never joins the library";
}

TEST_F(OpenedFileRouterTest, AVideoInTheLibraryOpensWithItsLibraryTrack)
{
    Track film;
    film.id = QStringLiteral("/films/film.avi");
    film.title = QStringLiteral("The Film");
    m_library.tracks.append(film);
    OpenedFileRouter router = makeRouter(true);
    router.handOver(film.id);
    ASSERT_EQ(m_video.opened.size(), 1);
    EXPECT_EQ(m_video.opened[0].title, QStringLiteral("The Film"));
    EXPECT_TRUE(m_player.played.isEmpty());
}

struct ArgumentsCase {
    const char* name;
    QStringList arguments;
    QStringList expected;
    friend void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }
};

class OpenedFilePathsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(OpenedFilePathsTest, MakesAbsoluteCleanPaths)
{
    EXPECT_EQ(openedFilePaths(GetParam().arguments, QStringLiteral("/home/user/Music")), GetParam().expected);
}

// Relative paths are resolved against the given folder and cleaned: "../Films/x.mkv" from
// /home/user/Music gives /home/user/Films/x.mkv. A file URL is decoded, so %20 turns into a space.
// A colon alone doesn't make an argument a URL, which keeps "live: part 1.mp3" a file name.
INSTANTIATE_TEST_SUITE_P(Arguments, OpenedFilePathsTest,
    ::testing::Values(ArgumentsCase{"Absolute", {"/a/b.mp3"}, {"/a/b.mp3"}},
        ArgumentsCase{"Relative", {"song.mp3", "../Films/x.mkv"}, {"/home/user/Music/song.mp3", "/home/user/Films/x.mkv"}},
        ArgumentsCase{"FileUrl", {"file:///tmp/My%20Song.flac"}, {"/tmp/My Song.flac"}},
        ArgumentsCase{"ColonInName", {"live: part 1.mp3"}, {"/home/user/Music/live: part 1.mp3"}},
        ArgumentsCase{"WebAddressesAndEmptyLeftOut", {"https://example.invalid/a.mp3", ""}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace varnel
