/*
 * Drives the playlists page as a user would, with hooks in place of the rest of the app. The
 * fixture's library answers track lookups, a preset answer stands for the name prompt, and play
 * requests are recorded instead of played. Edits made on the page land in the model, so tests
 * compare the model's playlists with what the page shows. Drops are read in the background:
 * acceptDrop only says whether a drop was taken, and tests wait for the result before checking it.
 */
#include "collections/PlaylistSummary.h"
#include "collections/PlaylistsModel.h"
#include "collections/PlaylistsPage.h"

#include "library/SecureModeState.h"
#include "sharedui/OlvexButton.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QLabel>
#include <QListWidget>

#include <gtest/gtest.h>

namespace varnel {
namespace {

Track track(const QString& path, const QString& title, double seconds = 0)
{
    Track made;
    made.id = path;
    made.title = title;
    made.artist = QStringLiteral("Artist");
    made.album = QStringLiteral("Album");
    made.durationSeconds = seconds;
    return made;
}

struct SummaryCase {
    QStringList entries;
    QList<Track> libraryTracks;
    QString expected;
};

class PlaylistSummaryTest : public testing::TestWithParam<SummaryCase> {};

TEST_P(PlaylistSummaryTest, SaysWhatThePlaylistPlays)
{
    const Playlist playlist{QUuid::createUuid(), "p", GetParam().entries, {}, {}};
    EXPECT_EQ(playlistSummaryText(playlist, GetParam().libraryTracks), GetParam().expected);
}

// Time and kinds come from the entries found in the library: 200 + 300 + 245 + 100 = 845 seconds,
// shown as 14:05. Missing entries are counted at the end. When none is found, the line falls back
// to the plain entry count, so four missing files read "4 tracks" and also "4 not in library".
INSTANTIATE_TEST_SUITE_P(Table, PlaylistSummaryTest,
    testing::Values(
        SummaryCase{{"/a.mp3", "/b.flac", "/c.ogg", "/d.mp4"},
                    {track("/a.mp3", "a", 200), track("/b.flac", "b", 300), track("/c.ogg", "c", 245), track("/d.mp4", "d", 100)},
                    "3 songs · 1 video · 14:05"},
        SummaryCase{{"/a.mp3", "/gone1.mp3", "/gone2.mp3"}, {track("/a.mp3", "a", 192)}, "1 song · 3:12 · 2 not in library"},
        SummaryCase{{}, {}, "0 tracks · 0:00"},
        SummaryCase{{"/1.mp3", "/2.mp3", "/3.mp3", "/4.mp3"}, {}, "4 tracks · 0:00 · 4 not in library"},
        SummaryCase{{"/v.mkv", "/w.mov"}, {track("/v.mkv", "v", 60), track("/w.mov", "w", 60)}, "2 videos · 2:00"}));

class PlaylistsPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<PlaylistsModel>(dir.file(QStringLiteral("support/playlists.json")));
        PlaylistsPage::Hooks hooks;
        // Searches the library at each call, so tests may fill it after the page is built.
        hooks.libraryTrack = [this](const QString& id) -> std::optional<Track> {
            const auto found = std::find_if(library.cbegin(), library.cend(), [&id](const Track& t) { return t.id == id; });
            return found == library.cend() ? std::nullopt : std::optional(*found);
        };
        hooks.play = [this](const QList<Track>& tracks, qsizetype index, bool isVideo) {
            QStringList ids;
            for (const Track& played : tracks)
                ids << played.id;
            plays.append({ids, index, isVideo});
        };
        // Records the title and the prefilled text, then returns whatever the test put in
        // `answer`; an empty optional is a cancelled prompt.
        hooks.askName = [this](const QString& title, const QString&, const QString& text) -> std::optional<QString> {
            asked << title + u':' + text;
            return answer;
        };
        page = std::make_unique<PlaylistsPage>(*model, SecureModeState::shared(), std::move(hooks));
    }
    // The secure mode state is shared by the whole process, so a test that stops halfway must not
    // leave it on for the next one.
    void TearDown() override { SecureModeState::shared().setActive(false); }

    QString media(const QString& relative) { return dir.write(relative, "x"); }
    QStringList names() const
    {
        QStringList listed;
        for (const Playlist& playlist : model->collection().playlists)
            listed << playlist.name;
        return listed;
    }
    QStringList entriesOf(qsizetype index) const { return model->collection().playlists.at(index).trackIDs; }

    struct Play {
        QStringList ids;
        qsizetype index;
        bool isVideo;
    };

    test::TempDir dir;
    QList<Track> library;
    // The page is built on the model and declared after it, so it is destroyed first.
    std::unique_ptr<PlaylistsModel> model;
    std::unique_ptr<PlaylistsPage> page;
    QList<Play> plays;
    QStringList asked;
    std::optional<QString> answer;
};

TEST_F(PlaylistsPageTest, CreatesRenamesAndDeletesThroughItsAlerts)
{
    EXPECT_EQ(page->shownContent(), 2); // the empty page
    // A blank answer still makes a playlist, under the default name, unlike the cancelled prompt
    // tested below.
    answer = QStringLiteral("   ");
    page->startNewPlaylist();
    answer = QStringLiteral("Second");
    page->startNewPlaylist();
    EXPECT_EQ(names(), QStringList({"New Playlist", "Second"}));
    EXPECT_EQ(page->selectedPlaylist()->name, "Second");
    EXPECT_EQ(page->shownContent(), 1);

    const QUuid first = model->collection().playlists[0].id;
    answer = QStringLiteral(" First ");
    page->startRename(first);
    // For a rename, blank and cancelled answers both keep the old name. The recorded prompts show
    // that the second and third start from "First", the trimmed result of the first rename.
    answer = QStringLiteral("  ");
    page->startRename(first);
    answer.reset();
    page->startRename(first);
    EXPECT_EQ(names(), QStringList({"First", "Second"}));
    EXPECT_EQ(asked, QStringList({"New Playlist:", "New Playlist:", "Rename Playlist:New Playlist",
                                  "Rename Playlist:First", "Rename Playlist:First"}));

    // "Second" is selected because it was created last; deleting it must move the selection to the
    // playlist that remains.
    page->deletePlaylist(model->collection().playlists[1].id); // the selected one
    EXPECT_EQ(page->selectedPlaylist()->name, "First");
    page->deletePlaylist(first);
    EXPECT_EQ(page->shownContent(), 2);
    // Deleting the last playlist saves an empty list instead of leaving the old one in the file.
    EXPECT_EQ(PlaylistStore::decode(test::readFile(dir.file("support/playlists.json")), nullptr)->playlists.size(), 0);
}

TEST_F(PlaylistsPageTest, MakesPlaylistsFromDroppedFilesAndFoldersInDropOrder)
{
    const QString b = media("Music/Rock/b.mp3");
    const QString a = media("Music/Rock/a.mp3");
    const QString other = media("Music/Jazz/z.flac");
    media("Albums/One/2.mp3");
    media("Albums/One/Disc/1.mp3");
    media("Albums/Two/song.ogg");
    media("Albums/Empty/readme.txt");
    // Just one dropped file is in the library; the others must become entries all the same.
    library = {track(a, "Library A")};

    // What each new playlist found: the reading state and pill as it was made.
    QStringList made;
    // Runs inside the model's change signal, so it sees the page at the moment a playlist appears,
    // which a check after the wait would miss. Comparing sizes skips changes that add nothing.
    QObject::connect(model.get(), &PlaylistsModel::collectionChanged, page.get(), [&] {
        if (names().size() > made.size())
            made << names().last() + (page->isReadingDrop() ? "+reading" : "") + (page->readingPill()->isHidden() ? "" : "+pill");
    });
    ASSERT_TRUE(page->acceptDrop({QUrl::fromLocalFile(b), QUrl::fromLocalFile(dir.file("Albums/One")), QUrl::fromLocalFile(a),
                                  QUrl::fromLocalFile(other), QUrl::fromLocalFile(dir.file("Albums/Empty")),
                                  QUrl::fromLocalFile(dir.file("Albums/Two"))}));
    // A second drop while the first is read: the pill stays until both are done.
    ASSERT_TRUE(page->acceptDrop({QUrl::fromLocalFile(dir.file("Albums/One"))}));
    // Four playlists from two drops: the loose files, One and Two, then One again. Albums/Empty
    // makes none. Waiting for the names alone could end before the page has finished reading.
    ASSERT_TRUE(test::waitFor([&] { return names().size() == 4 && !page->isReadingDrop(); }));
    // The loose files first, named after the first one's folder, in media-file order; then
    // the folders in drop order with the pill up until the last one is done.
    EXPECT_EQ(made, QStringList({"Rock", "One+reading+pill", "Two+reading+pill", "One+reading+pill"}));
    // The files were dropped as b, a, z but are listed by path, Jazz before Rock. The name still
    // comes from b, the first one dropped.
    EXPECT_EQ(entriesOf(0), QStringList({other, a, b}));
    EXPECT_TRUE(page->readingPill()->isHidden());
    EXPECT_EQ(names(), QStringList({"Rock", "One", "Two", "One"}));
    EXPECT_EQ(entriesOf(1), QStringList({dir.file("Albums/One/2.mp3"), dir.file("Albums/One/Disc/1.mp3")}));
    EXPECT_EQ(page->selectedPlaylist()->id, model->collection().playlists.last().id);
    EXPECT_EQ(page->statusLine()->text(), QString()); // the later folder's playlist cleared the message
    EXPECT_TRUE(library.size() == 1);
}

TEST_F(PlaylistsPageTest, SaysWhenADropHoldsNothingPlayable)
{
    const QString notes = dir.write(QStringLiteral("Docs/notes.txt"), "x");
    // The drop is taken even though nothing in it plays, since that is found out later; an empty
    // drop is refused at once. The message names the folder of the loose file.
    ASSERT_TRUE(page->acceptDrop({QUrl::fromLocalFile(notes)}));
    ASSERT_TRUE(test::waitFor([&] { return !page->statusLine()->text().isEmpty(); }));
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(page->statusLine()->text(), QStringLiteral("“Docs” has nothing Varnel can play — no playlist made."));
    EXPECT_FALSE(page->acceptDrop({}));
}

TEST_F(PlaylistsPageTest, SecureModeHidesThePlaylistsAndRefusesDrops)
{
    model->create(QStringLiteral("Mine"), {});
    SecureModeState::shared().setActive(true);
    // Content 0 is the secure page; 1 is the playlists and 2 the empty page. The playlists stay in
    // the model, so they are back as soon as the mode ends.
    EXPECT_EQ(page->shownContent(), 0);
    EXPECT_FALSE(page->acceptDrop({QUrl::fromLocalFile(media("Music/a.mp3"))}));
    EXPECT_EQ(names(), QStringList({"Mine"}));
    SecureModeState::shared().setActive(false);
    EXPECT_EQ(page->shownContent(), 1);
}

TEST_F(PlaylistsPageTest, PlaysSongsFirstAndVideosWithTheirQueue)
{
    library = {track("/m/a.mp3", "A", 10), track("/m/v.mp4", "V", 10), track("/m/b.mp3", "B", 10)};
    // Rows 0 to 4 mix a video, a song listed twice and a file outside the library, so a row number
    // differs from a position in the queue that gets played.
    const Playlist mixed = model->create(QStringLiteral("Mixed"), {"/m/v.mp4", "/m/b.mp3", "/gone.mp3", "/m/a.mp3", "/m/b.mp3"});
    page->select(mixed.id);
    page->playPlaylist(mixed);
    ASSERT_EQ(plays.size(), 1);
    EXPECT_EQ(plays[0].ids, QStringList({"/m/b.mp3", "/m/a.mp3", "/m/b.mp3"}));
    EXPECT_FALSE(plays[0].isVideo);

    PlaylistDetail* detail = page->detail();
    // Four entries of 10 seconds are found, the repeated song counted twice, hence 0:40.
    EXPECT_EQ(detail->summaryLine()->text(), QStringLiteral("3 songs · 1 video · 0:40 · 1 not in library"));
    detail->playEntry(0); // the video: the playlist's videos as its queue
    EXPECT_EQ(plays[1].ids, QStringList({"/m/v.mp4"}));
    EXPECT_TRUE(plays[1].isVideo);
    // The song queue is b, a, b, so row 4 is its third item, yet playback starts at index 0
    // because the track is looked up by id.
    detail->playEntry(4); // the second "b": starts at its first occurrence
    EXPECT_EQ(plays[2].index, 0);
    // Asks for nothing to be played, so the count stays at three.
    detail->playEntry(2); // not in the library
    EXPECT_EQ(plays.size(), 3);

    // Removing row 4 leaves v, b, gone, a; moving row 3 to the front then gives a, v, b, gone. The
    // entry outside the library keeps its place in the list.
    detail->removeEntry(4);
    detail->moveEntries({3}, 0);
    EXPECT_EQ(entriesOf(0), QStringList({"/m/a.mp3", "/m/v.mp4", "/m/b.mp3", "/gone.mp3"}));
    EXPECT_EQ(detail->entryList()->count(), 4);
}

TEST_F(PlaylistsPageTest, AnEmptyPlaylistCannotPlay)
{
    page->select(model->create(QStringLiteral("Empty"), {}).id);
    EXPECT_EQ(page->detail()->summaryLine()->text(), QStringLiteral("0 tracks · 0:00"));
    EXPECT_FALSE(page->detail()->playButton()->isEnabled());
    EXPECT_TRUE(page->detail()->showsEmptyNotice());
}

} // namespace
} // namespace varnel
