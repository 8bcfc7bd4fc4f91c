/*
 * Tests how a video session builds its queue from a folder or a playlist, and which subtitle files
 * it offers, selects and reads. The tests write files through the fixture, set inputs such as
 * library, secure and cached, then call open or load. Both return before the folder has answered,
 * so checks on the finished queue and subtitle list come after waitForListing, and tests that need
 * cues from a load wait for the cues themselves. Two tables of cases drive the tests for subtitle
 * choice and for entries that must not be read.
 */
#include "SessionFixture.h"

#include "video/SubtitleFile.h"

#include "support/TestTools.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <functional>

namespace varnel {
namespace {

using test::SessionFixture;

// Track ids are full paths in the test's own directory, so only the file names are compared, in
// queue order.
QStringList names(const PlaybackQueue<Track>& queue)
{
    QStringList result;
    for (const Track& item : queue.items)
        result.append(QFileInfo(item.id).fileName());
    return result;
}

QStringList fileNames(const QStringList& paths)
{
    QStringList result;
    for (const QString& path : paths)
        result.append(QFileInfo(path).fileName());
    return result;
}

class VideoQueue : public SessionFixture {};

TEST_F(VideoQueue, ListsTheFolderVideosInFilesOrder)
{
    // The first three must be left out of the queue: a text file, an audio file and a hidden
    // video.
    for (const char* name : {"notes.txt", "song.mp3", ".trailer.mp4", "Episode 2.mp4"})
        track(QString::fromUtf8(name), QStringLiteral("show"));
    QDir(dir.path()).mkpath(QStringLiteral("show/Extras.mp4"));
    const Track opened = track(QStringLiteral("Episode 10.mkv"), QStringLiteral("show"));
    Track known = track(QStringLiteral("Episode 2.mp4"), QStringLiteral("show"));
    known.title = QStringLiteral("The Second One");
    // Two library entries share one id, and the first one must supply the title.
    library = {known, Track{known.id, QStringLiteral("A later duplicate")}};

    session->open(opened, {}, std::nullopt);
    // The video loads at once, alone in its queue until the folder answers.
    EXPECT_EQ(session->currentTrack(), opened);
    EXPECT_EQ(names(session->queue()), QStringList{"Episode 10.mkv"});
    waitForListing();
    // Numbers in names compare by value, so 2 comes before 10; plain character order would put
    // Episode 10 first.
    EXPECT_EQ(names(session->queue()), (QStringList{"Episode 2.mp4", "Episode 10.mkv"}));
    // The opened file was alone in the queue until now. With Episode 2 placed before it the index
    // must be 1, or previous would have nowhere to go.
    EXPECT_EQ(session->queue().currentIndex, 1);
    EXPECT_EQ(session->queue().items[0].title, QStringLiteral("The Second One"));
    EXPECT_EQ(session->queue().items[1].artist, QStringLiteral("Unknown Artist"));
    EXPECT_EQ(session->queuePositionText(), QStringLiteral("2 of 2"));
    EXPECT_FALSE(session->hasNext());
    EXPECT_EQ(nowPlayingShown, 1);

    // next at the end does nothing; previous steps back.
    session->next();
    EXPECT_EQ(session->currentTrack()->id, opened.id);
    session->previous();
    EXPECT_EQ(session->currentTrack()->id, known.id);
}

TEST_F(VideoQueue, AloneOrUnreadableGivesOneItemWithoutPositionText)
{
    const Track alone = track(QStringLiteral("Only.mp4"), QStringLiteral("single"));
    session->open(alone, {}, std::nullopt);
    waitForListing();
    EXPECT_EQ(names(session->queue()), QStringList{"Only.mp4"});
    EXPECT_EQ(session->queuePositionText(), std::nullopt);

    Track missing;
    // The folder is not created here, so listing it finds nothing and the queue must keep the
    // opened file as its current item.
    missing.id = dir.file(QStringLiteral("gone/Lost.mp4"));
    session->open(missing, {}, std::nullopt);
    waitForListing();
    EXPECT_EQ(names(session->queue()), QStringList{"Lost.mp4"});
    EXPECT_EQ(session->queue().currentIndex, 0);
}

TEST_F(VideoQueue, ShuffleKeepsTheOpenedFileFirstAndLeavingItRestoresNameOrder)
{
    QList<Track> folder;
    for (int i = 1; i <= 8; ++i)
        folder.append(track(QStringLiteral("Part %1.mp4").arg(i), QStringLiteral("many")));
    session->setPlayMode(VideoPlayMode::Shuffle);
    session->open(folder[4], {}, std::nullopt);
    waitForListing();
    ASSERT_EQ(session->queue().count(), 8);
    EXPECT_EQ(session->queue().currentIndex, 0);
    EXPECT_EQ(session->queue().items[0].id, folder[4].id);
    // Moves off the opened file, so that the last check follows the item now playing and not the
    // one that was opened.
    session->playQueueItem(3);
    const QString fourth = session->queue().items[3].id;

    session->setPlayMode(VideoPlayMode::Continuous);
    QStringList expected;
    for (int i = 1; i <= 8; ++i)
        expected.append(QStringLiteral("Part %1.mp4").arg(i));
    EXPECT_EQ(names(session->queue()), expected);
    // The index is worked out again from the playing track: if item 3 of the shuffled queue was
    // Part 7.mp4, it becomes 6 here.
    EXPECT_EQ(session->queue().items[size_t(*session->queue().currentIndex)].id, fourth);
}

TEST_F(VideoQueue, APlaylistIsSortedByFileNameAcrossFolders)
{
    const Track b = track(QStringLiteral("b.mp4"), QStringLiteral("one"));
    const Track a = track(QStringLiteral("a.mkv"), QStringLiteral("two"));
    const Track c = track(QStringLiteral("c.mp4"), QStringLiteral("one"));
    const Track song = track(QStringLiteral("song.flac"), QStringLiteral("one"));
    // The list is out of order and holds an audio file. That file is dropped, and names alone
    // decide the order, although a.mkv lies in a different folder from the other two.
    session->open(c, {c, song, b, a}, std::nullopt);
    waitForListing();
    EXPECT_EQ(names(session->queue()), (QStringList{"a.mkv", "b.mp4", "c.mp4"}));
    EXPECT_EQ(session->queue().currentIndex, 2);
    // With three items the valid indexes are 0 to 2, so -1 and 3 lie just outside each end and
    // must leave the current track alone.
    session->playQueueItem(-1);
    session->playQueueItem(3);
    EXPECT_EQ(session->currentTrack(), c);
    session->playQueueItem(0);
    EXPECT_EQ(session->currentTrack(), a);
}

TEST_F(VideoQueue, SecureModeMatchesOnlyPrivateTracks)
{
    Track film = track(QStringLiteral("Film.mp4"), QStringLiteral("mixed"));
    film.title = QStringLiteral("Library title");
    library = {film};
    secure = true;
    // Film.mp4 is in the library but not marked private here. Secure mode refuses that match, so
    // the title comes from the file name and not from the library.
    session->open(track(QStringLiteral("Other.mp4"), QStringLiteral("mixed")), {}, std::nullopt);
    waitForListing();
    ASSERT_EQ(session->queue().count(), 2);
    EXPECT_EQ(session->queue().items[0].title, QStringLiteral("Film"));
}

// The folder answers after the video loaded: an answer for a video no longer loaded (another
// was opened, or the session stopped) changes nothing, and a subtitle file added meanwhile
// stays, chosen.
TEST_F(VideoQueue, AListingThatAnswersLateIsDropped)
{
    const Track first = track(QStringLiteral("A.mp4"), QStringLiteral("show"));
    track(QStringLiteral("B.mp4"), QStringLiteral("show"));
    dir.write(QStringLiteral("show/A.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHello\n");
    const Track other = track(QStringLiteral("Other.mp4"), QStringLiteral("elsewhere"));

    session->open(first, {}, std::nullopt);
    // Opens a second video before the first folder answers. If that answer were used, the queue
    // would hold A.mp4 and B.mp4, and A.srt would be offered for the wrong video.
    session->open(other, {}, std::nullopt);
    waitForListing();
    EXPECT_EQ(names(session->queue()), QStringList{"Other.mp4"});
    EXPECT_TRUE(session->subtitleFiles().isEmpty());

    session->open(first, {}, std::nullopt);
    session->stop();
    EXPECT_FALSE(session->isListingFolder());
    // Loaded again without a queue: only this load's subtitles come.
    session->load(first, std::nullopt);
    // Answers for the same file may be under way from both the stopped open and this load. The
    // empty queue shows that a matching path alone isn't enough for an answer to be accepted.
    waitForListing();
    EXPECT_TRUE(session->queue().isEmpty());
    EXPECT_EQ(fileNames(session->subtitleFiles()), QStringList{"A.srt"});

    session->open(first, {}, std::nullopt);
    const QString downloaded = dir.write(QStringLiteral("dl/A.de.srt"), "1\n00:00:00,500 --> 00:00:01,500\nHallo\n");
    // Added before the listing answers. The answer must join this file in the list and not replace
    // it, and must not select A.srt over it, though A.srt is the exact name match.
    session->addSubtitleFile(downloaded);
    waitForListing();
    EXPECT_EQ(names(session->queue()), (QStringList{"A.mp4", "B.mp4"}));
    EXPECT_EQ(fileNames(session->subtitleFiles()), (QStringList{"A.srt", "A.de.srt"}));
    EXPECT_EQ(session->selectedSubtitle(), downloaded);

    // The session goes before its answers come: they reach nothing.
    session->open(first, {}, std::nullopt);
    makeSession();
    session->open(other, {}, std::nullopt);
    waitForListing();
    EXPECT_EQ(names(session->queue()), QStringList{"Other.mp4"});
}

struct SubtitleCase {
    const char* name;
    const char* video;
    std::vector<const char*> beside;
    // When set, cached gets a copy of the video and a subtitle file for it, both in another
    // folder.
    bool extracted;
    QStringList offered;
    std::optional<QString> selected;
};

class VideoSubtitleChoice : public SessionFixture, public testing::WithParamInterface<SubtitleCase> {};

TEST_P(VideoSubtitleChoice, OffersAndSelects)
{
    const SubtitleCase& c = GetParam();
    for (const char* name : c.beside)
        track(QString::fromUtf8(name), QStringLiteral("films"));
    const Track video = track(QString::fromUtf8(c.video), QStringLiteral("films"));
    if (c.extracted) {
        const QString copy = dir.write(QStringLiteral("store/copy.mp4"), "x");
        cached[video.id] = {copy, dir.write(QStringLiteral("store/copy.srt"), "")};
    }
    session->load(video, std::nullopt);
    waitForListing();
    EXPECT_EQ(fileNames(session->subtitleFiles()), c.offered);
    EXPECT_EQ(session->selectedSubtitle().has_value(), c.selected.has_value());
    if (c.selected && session->selectedSubtitle()) {
        EXPECT_EQ(QFileInfo(*session->selectedSubtitle()).fileName(), *c.selected);
    }
}

// Files beside the video are offered if they start with its base name, whatever the case, and end
// in .srt; they sort by character code, so F comes before f. The exact base name is selected
// first, then English, then the first in the list. For Movie.mp4, neither match is exact or
// English, so MOVIE.fr.SRT is taken. Only the last extension is cut from the video's name, so
// Movie.Night.mp4 doesn't match Movie.srt.
const SubtitleCase kSubtitleCases[] = {
    {"ExactNameFirst", "Film.mp4", {"Film.srt", "Film.en.srt"}, false, {"Film.en.srt", "Film.srt"}, "Film.srt"},
    {"EnglishNext", "Film.mp4", {"Film.fr.srt", "Film.en.srt"}, false, {"Film.en.srt", "Film.fr.srt"}, "Film.en.srt"},
    {"AnyOther", "Film.mp4", {"Film.fr.srt"}, false, {"Film.fr.srt"}, "Film.fr.srt"},
    {"UpperCaseSortsFirst", "Film.mp4", {"film.de.srt", "Film.srt"}, false, {"Film.srt", "film.de.srt"}, "Film.srt"},
    {"PrefixAndCase", "Movie.mp4", {"movie2.srt", "MOVIE.fr.SRT", "film.srt", "movie.txt"}, false,
     {"MOVIE.fr.SRT", "movie2.srt"}, "MOVIE.fr.SRT"},
    {"DotsInName", "Movie.Night.mp4", {"movie.night.srt", "Movie.srt"}, false, {"movie.night.srt"}, "movie.night.srt"},
    {"ExtractedOnly", "Show.mkv", {}, true, {"copy.srt"}, "copy.srt"},
    {"None", "Film.mp4", {"Other.srt"}, false, {}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, VideoSubtitleChoice, testing::ValuesIn(kSubtitleCases),
                         [](const testing::TestParamInfo<SubtitleCase>& info) { return info.param.name; });

class VideoSubtitles : public SessionFixture {};

TEST_F(VideoSubtitles, OffStaysOffUntilAFileIsChosen)
{
    const QString srt = dir.write(QStringLiteral("Film.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHello\n");
    const Track film = track(QStringLiteral("Film.mp4"));
    session->load(film, std::nullopt);
    waitForListing();
    ASSERT_EQ(session->selectedSubtitle(), srt);
    // Turning subtitles off is remembered across loads: the next load still lists the file but
    // selects nothing.
    session->selectSubtitle(std::nullopt);
    EXPECT_TRUE(session->cues().isEmpty());

    session->load(film, std::nullopt);
    waitForListing();
    EXPECT_EQ(session->subtitleFiles(), QStringList{srt});
    EXPECT_EQ(session->selectedSubtitle(), std::nullopt);

    const QString downloaded = dir.write(QStringLiteral("dl/Film.de.srt"), "1\n00:00:00,500 --> 00:00:01,500\nHallo\n");
    session->addSubtitleFile(downloaded);
    session->addSubtitleFile(downloaded);
    EXPECT_EQ(session->subtitleFiles(), (QStringList{srt, downloaded}));
    EXPECT_EQ(session->selectedSubtitle(), downloaded);
    // Choosing a file ended the off state, so this load selects by name again and takes Film.srt.
    session->load(film, std::nullopt);
    waitForListing();
    EXPECT_EQ(session->selectedSubtitle(), srt);
}

TEST_F(VideoSubtitles, TheCueTextFollowsTheTicks)
{
    // Latin-1 bytes (not UTF-8) still read.
    dir.write(QStringLiteral("Film.srt"), "1\n00:00:01,000 --> 00:00:02,000\nCaf\xE9\n\n2\n00:00:03,000 --> 00:00:04,000\nTwo\n");
    session->load(track(QStringLiteral("Film.mp4")), std::nullopt);
    ASSERT_TRUE(test::waitFor([&] { return session->cues().size() == 2; })); // read off the main thread
    // The steps add up to 0.5, 1.25, 2.25 and 3.25 seconds: before the first cue, inside it, in
    // the gap, and inside the second.
    player()->advance(0.5);
    EXPECT_EQ(session->currentCueText(), std::nullopt);
    player()->advance(0.75);
    EXPECT_EQ(session->currentCueText(), QStringLiteral("Caf\u00E9"));
    player()->advance(1.0);
    EXPECT_EQ(session->currentCueText(), std::nullopt);
    player()->advance(1.0);
    EXPECT_EQ(session->currentCueText(), QStringLiteral("Two"));
}

// Only regular files of a subtitle file's size are offered: a link to /dev/zero, a FIFO or a
// huge file named like the video is passed over, and loading never waits on one.
struct UnreadableSubtitleCase {
    const char* name;
    std::function<bool(const QString& srtPath)> make;
};

class VideoSubtitleEntries : public SessionFixture, public testing::WithParamInterface<UnreadableSubtitleCase> {};

TEST_P(VideoSubtitleEntries, ArePassedOverAndNeverRead)
{
    const Track clip = track(QStringLiteral("clip.mp4"), QStringLiteral("odd"));
    // This is the exact name match, which would be both listed and selected if it counted.
    const QString srt = QFileInfo(clip.id).dir().filePath(QStringLiteral("clip.srt"));
    ASSERT_TRUE(GetParam().make(srt));
    const QString fine = dir.write(QStringLiteral("odd/clip.en.srt"), "1\n00:00:00,000 --> 00:00:05,000\nFine\n");
    session->load(clip, std::nullopt);
    waitForListing();
    EXPECT_EQ(session->subtitleFiles(), QStringList{fine});
    // Cues from the good file must be there first. Otherwise the empty list checked below could
    // simply mean that nothing had been read yet.
    ASSERT_TRUE(test::waitFor([&] { return !session->cues().isEmpty(); }));

    // Chosen anyway (a file handed in from elsewhere): read without waiting, no cues.
    session->addSubtitleFile(srt);
    EXPECT_TRUE(session->cues().isEmpty());
    EXPECT_TRUE(subtitle_file::readCues(srt).isEmpty());
}

// Reading /dev/zero never reaches an end, and opening a FIFO for reading normally blocks until a
// writer opens it, so a plain read of either would hang the test.
const UnreadableSubtitleCase kUnreadableSubtitleCases[] = {
    {"Oversized",
     [](const QString& path) {
         QFile file(path);
         return file.open(QIODevice::WriteOnly) && file.resize(subtitle_file::kMaxBytes + 1);
     }},
    {"LinkToDevZero", [](const QString& path) { return QFile::link(QStringLiteral("/dev/zero"), path); }},
    {"Fifo", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
};

INSTANTIATE_TEST_SUITE_P(Cases, VideoSubtitleEntries, testing::ValuesIn(kUnreadableSubtitleCases),
                         [](const testing::TestParamInfo<UnreadableSubtitleCase>& info) { return info.param.name; });

} // namespace
} // namespace varnel
