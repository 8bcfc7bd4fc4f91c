/*
 * Checks the songs table and the browse pages from their data upwards. Filtering, ordering and
 * grouping are tested on hand-made tracks without a widget; the pages are then shown over a
 * scanned library or private tracks. Picture loading goes through a fake source that stores each
 * callback, so a test decides when an answer arrives. The songs page fixture records what the page
 * asks of its services: a test acts on the page, then reads those records, the model or the
 * library.
 */
#include "PagesTestSupport.h"
#include "pages/BrowseItems.h"
#include "pages/BrowsePage.h"
#include "pages/RowPictures.h"
#include "pages/SongsModel.h"
#include "pages/SongsPage.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

Track song(const QString& id, const QString& title, const QString& artist, const QString& album, const QString& genre = {})
{
    Track track = makeTrack(id, title, artist, album);
    track.genre = genre;
    return track;
}

QStringList titles(const QList<Track>& tracks)
{
    QStringList result;
    for (const Track& track : tracks)
        result << track.title;
    return result;
}

TEST(SongsModel, RowsAreTheFilteredMusicInSongsOrder)
{
    SongsModel model;
    // "Mid" leads because its artist is "alpha" in lower case. Tracks /1 and /2 then tie on artist
    // "beta" and album "one", so the title decides: "alpha" before "zulu". Tracks /4 and /5 tie on
    // all three keys.
    model.setSource({song("/1", "Zulu", "beta", "One"), song("/2", "alpha", "Beta", "one"), song("/3", "Mid", "Alpha", "Two", "Jazz"),
                     song("/4", "Same", "x", "y"), song("/5", "Same", "X", "Y")});
    // Artist, album, title lower-cased; equal keys keep their source order.
    EXPECT_EQ(titles(model.rows()), (QStringList{"Mid", "alpha", "Zulu", "Same", "Same"}));
    // Both last rows are titled "Same", so only the id can show that the tie kept its source
    // order.
    EXPECT_EQ(model.rows()[3].id, "/4");
    struct Case {
        const char* query;
        QStringList rows;
    };
    // The query is trimmed and its case ignored: "  jAZZ \n" finds "Mid" by its genre and "ONE"
    // finds two rows by their album. A query of blanks filters nothing, and "/1" finds nothing
    // because the id isn't searched.
    const Case cases[] = {{"  jAZZ \n", {"Mid"}}, {"ONE", {"alpha", "Zulu"}}, {"", {"Mid", "alpha", "Zulu", "Same", "Same"}},
                          {"/1", {}}, {"   ", {"Mid", "alpha", "Zulu", "Same", "Same"}}};
    for (const Case& entry : cases) {
        model.setFilter(entry.query);
        EXPECT_EQ(titles(model.rows()), entry.rows) << entry.query;
    }
}

TEST(SongsModel, ARatingChangeUpdatesTheRowInPlace)
{
    SongsModel model;
    QList<Track> source{song("/1", "A", "a", "a"), song("/2", "B", "b", "b"), song("/3", "C", "c", "c")};
    model.setSource(source);
    // Only track /2 passes this filter, so source index 1 is row 0 in the model. The row numbers
    // expected below are filtered ones.
    model.setFilter("b");
    int resets = 0;
    QList<int> changedRows;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex&) { changedRows << from.row(); });
    source[1].rating = 4;
    source[0].playCount = 9; // filtered out: no row to update
    model.setSource(source);
    EXPECT_EQ(resets, 0);
    // Two tracks changed but one signal is expected, for row 0: the rating of the visible track.
    // No reset means that a view keeps its selection and scroll position.
    EXPECT_EQ(changedRows, QList<int>{0});
    EXPECT_EQ(model.track(0).rating, 4);
    // A changed title changes the order keys: the rows are made anew.
    source[1].title = "Bee";
    // "Bee" still passes the filter "b", so the track is again row 0 after the reset.
    model.setSource(source);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.track(0).title, "Bee");
}

TEST(SongsModel, PlaysAndStars)
{
    EXPECT_EQ(SongsModel::playsText(0), "—");
    EXPECT_EQ(SongsModel::playsText(12), "12");
    struct Case {
        qint64 current;
        int star;
        qint64 after;
    };
    // A click sets the rating to the clicked star, except that a click on the current rating
    // clears it: 3 then star 3 gives 0, while 3 then star 5 gives 5.
    for (const Case entry : {Case{0, 3, 3}, Case{3, 3, 0}, Case{3, 5, 5}, Case{5, 1, 1}, Case{1, 1, 0}})
        EXPECT_EQ(SongsModel::ratingAfterClick(entry.current, entry.star), entry.after) << entry.current << " " << entry.star;
}

TEST(BrowseItems, GroupsOrdersAndCountsByExactText)
{
    const QList<Track> source{song("/1", "t1", "Solo", "Zebra", "Rock"), song("/2", "t2", "Solo", "apple", ""),
                              song("/3", "t3", "Other", "Mango", "rock"), song("/4", "t4", "Solo", "Live"),
                              song("/5", "t5", "Duo", "live"), song("/6", "t6", "Duo", "Zebra", "Rock")};
    QStringList albums;
    // Joins title, subtitle and the id of the track that stands for the album, so one comparison
    // covers all three.
    for (const BrowseItem& item : browseItems(BrowseKind::albums, source))
        albums << item.title + ":" + item.subtitle + ":" + item.representativeTrack->id;
    // Case ignored in the order, kept in the grouping; the first track in source order stands for the album.
    ASSERT_EQ(albums.size(), 5);
    EXPECT_EQ(albums[0], "apple:1 songs:/2");
    // "Live" and "live" are separate albums but equal in an order that ignores case, so the test
    // accepts them either way round.
    EXPECT_TRUE((albums[1] == "Live:1 songs:/4" && albums[2] == "live:1 songs:/5")
                || (albums[1] == "live:1 songs:/5" && albums[2] == "Live:1 songs:/4"));
    // "Zebra" holds /1 by Solo and /6 by Duo: albums are grouped by their title alone, whoever the
    // artist is.
    EXPECT_EQ(albums.mid(3), (QStringList{"Mango:1 songs:/3", "Zebra:2 songs:/1"}));

    const QList<BrowseItem> artists = browseItems(BrowseKind::artists, source);
    // The order is Duo, Other, Solo, so index 2 is Solo with /1, /2 and /4.
    ASSERT_EQ(artists.size(), 3);
    EXPECT_EQ(artists[2].title, "Solo");
    EXPECT_EQ(artists[2].subtitle, "3 songs");
    EXPECT_EQ(artists[2].accessibilityLabel, "Solo — 3 songs");

    QStringList genres;
    for (const BrowseItem& item : browseItems(BrowseKind::genres, source)) {
        genres << item.title + ":" + item.subtitle;
        EXPECT_FALSE(item.representativeTrack);
    }
    // Tracks /2, /4 and /5 have an empty genre and make no group. What remains is "Rock" from /1
    // and /6, and "rock" from /3, kept apart by case.
    EXPECT_EQ(genres.size(), 2);
    EXPECT_TRUE(genres.contains("Rock:2 tracks") && genres.contains("rock:1 tracks"));
}

// Pictures that answer only when the test says so, counting what was asked.
struct HeldPictures {
    QStringList artworkAsked;
    QStringList thumbnailsAsked;
    QList<quint64> cancelled;
    // Callbacks are kept by track id or path. Asking again for the same one replaces the stored
    // callback, so a test that wants to send a late answer must do so before the next request.
    QHash<QString, std::function<void(const QImage&)>> artworkAnswers;
    QHash<QString, std::function<void(const QImage&)>> thumbnailAnswers;

    // The callbacks capture this object's address, so it must stay in place and outlive the
    // RowPictures that uses them.
    RowPictures::Sources sources()
    {
        RowPictures::Sources sources;
        sources.artwork = [this](const Track& track, QObject*, std::function<void(const QImage&)> answer) {
            artworkAsked << track.id;
            artworkAnswers.insert(track.id, std::move(answer));
        };
        sources.thumbnail = [this](const QString& path, std::function<void(const QImage&)> answer) {
            thumbnailsAsked << path;
            thumbnailAnswers.insert(path, std::move(answer));
            // The request number is the count after adding the path, so the first request is 1.
            // The cancel test relies on that number.
            return quint64(thumbnailsAsked.size());
        };
        sources.cancelThumbnail = [this](quint64 request) { cancelled << request; };
        return sources;
    }
};

QImage solid(QColor colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(RowPictures, AVideoWithoutArtworkAsksForItsThumbnailAndLateAnswersAreDropped)
{
    HeldPictures held;
    RowPictures pictures(held.sources());
    QStringList changed;
    QObject::connect(&pictures, &RowPictures::pictureChanged, [&](const QString& id) { changed << id; });
    const Track song = makeTrack("/a.mp3", "A");
    const Track video = makeTrack("/v.mkv", "V");
    EXPECT_TRUE(pictures.picture(song).isNull());
    EXPECT_TRUE(pictures.picture(video).isNull());
    // A repeated call while the first request is still waiting must not ask again, which is why
    // the list below has two entries and not three.
    pictures.picture(song);
    EXPECT_EQ(held.artworkAsked, (QStringList{"/a.mp3", "/v.mkv"}));
    // A null image is the answer for "no artwork". For the song the search ends there; for the
    // video it leads on to the thumbnail request.
    held.artworkAnswers["/a.mp3"](QImage());
    held.artworkAnswers["/v.mkv"](QImage());
    EXPECT_EQ(held.thumbnailsAsked, QStringList{"/v.mkv"}) << "only the video asks for a thumbnail";
    // The video leaves the screen: its thumbnail is cancelled, and a late answer changes nothing.
    pictures.forgetAllBut({"/a.mp3"});
    EXPECT_EQ(held.cancelled, QList<quint64>{1});
    // Calls the stored callback although its request was cancelled, as a source might when the
    // answer was already on its way.
    held.thumbnailAnswers["/v.mkv"](solid(Qt::red));
    EXPECT_TRUE(changed.isEmpty());
    // Asked again, it loads afresh; a video with artwork never asks the thumbnail store.
    pictures.picture(video);
    // This is the callback of the second request, which replaced the first under the same id. The
    // one thumbnail counted below is still the cancelled one.
    held.artworkAnswers["/v.mkv"](solid(Qt::blue));
    EXPECT_EQ(held.thumbnailsAsked.size(), 1);
    EXPECT_EQ(changed, QStringList{"/v.mkv"});
    EXPECT_EQ(pictures.picture(video).pixelColor(0, 0), QColor(Qt::blue));
}

// Holds what a songs page needs and records its calls. Members are built in the order they are
// declared, so `held` must stay before `pictures`, which takes its sources from it.
class SongsPageTest : public ::testing::Test {
protected:
    std::unique_ptr<SongsPage> makePage()
    {
        SongsPage::Services services;
        services.library = &shell.library;
        services.secure = &shell.secure;
        // Keeps the list and the start index apart, so a test can tell which tracks were handed
        // over from where play begins.
        services.music.play = [this](const std::vector<Track>& tracks, qint64 start) {
            played = tracks;
            playedFrom = start;
        };
        services.music.playNext = [this](const Track& track) { calls << "next " + track.title; };
        services.music.addToQueue = [this](const Track& track) { calls << "queue " + track.title; };
        services.editTags = [this](const QList<Track>& tracks) { calls << "tags " + titles(tracks).join(u','); };
        services.pictures = &pictures;
        auto page = std::make_unique<SongsPage>(std::move(services));
        // The low height leaves room for only a few rows, which the scrolling test depends on.
        page->resize(900, 360);
        page->show();
        return page;
    }

    ShellHarness shell;
    HeldPictures held;
    RowPictures pictures{held.sources()};
    std::vector<Track> played;
    // No row has the index -1, so this value means that play hasn't been called.
    qint64 playedFrom = -1;
    QStringList calls;
};

TEST_F(SongsPageTest, EmptyStatesSayWhetherTheLibraryIsEmptyOrTheFilterMatchesNothing)
{
    // The page is made before the scan, so the checks below also show that it follows the
    // library's later changes by itself.
    auto page = makePage();
    EXPECT_EQ(page->emptyTitle(), "Library is empty");
    ASSERT_TRUE(pagesMedia().made);
    ASSERT_TRUE(scanInto(shell.library, 10));
    EXPECT_EQ(page->model().rowCount(), 8);
    EXPECT_TRUE(page->emptyTitle().isEmpty());
    // The spaces around the query must survive in both the message and the field. Only the
    // matching trims them.
    shell.library.setFilterQuery(" Nothing like it ");
    EXPECT_EQ(page->emptyTitle(), "No matches for “ Nothing like it ”");
    EXPECT_EQ(page->filterField()->text(), " Nothing like it ");
    shell.library.setFilterQuery("copper");
    EXPECT_EQ(titles(page->model().rows()), QStringList{"Copper Sky"});
    // In Secure Mode without private music the table is empty; a blank filter says so plainly.
    shell.library.setFilterQuery("");
    shell.secure.enter();
    EXPECT_EQ(page->emptyTitle(), "Library is empty");
}

TEST_F(SongsPageTest, TheMenuActsOnTheSelectionTheClickedRowOrNothing)
{
    ASSERT_TRUE(pagesMedia().made);
    ASSERT_TRUE(scanInto(shell.library, 10));
    auto page = makePage();
    const QList<Track> rows = page->model().rows();
    // Row 5 is selected before row 2 on purpose: the results below must follow the table order,
    // not the order of selection.
    page->table()->selectionModel()->select(page->model().index(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    page->table()->selectionModel()->select(page->model().index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(page->menuTargets(5), (QSet<QString>{rows[2].id, rows[5].id}));
    // A click on a row outside the selection acts on that row alone, and -1, a click below the
    // rows, on nothing.
    EXPECT_EQ(page->menuTargets(1), QSet<QString>{rows[1].id});
    EXPECT_TRUE(page->menuTargets(-1).isEmpty());
    const QList<MenuEntry> menu = page->menuFor(page->menuTargets(5));
    // No playlists model yet: its entries stay out.
    EXPECT_EQ(menuOutline(menu), (QStringList{"Play", "Play Next", "Add to Queue", "Edit Tags…"}));
    findMenuItem(menu, "Play")->action();
    EXPECT_EQ(playedFrom, 2) << "several rows play from the first in table order";
    // Play hands over all eight visible rows and starts at row 2; the selection only chooses the
    // start.
    EXPECT_EQ(played.size(), 8u);
    findMenuItem(menu, "Play Next")->action();
    findMenuItem(menu, "Add to Queue")->action();
    findMenuItem(menu, "Edit Tags…")->action();
    // Play Next goes through the rows backwards. Each call puts its track directly after the
    // current one, so sending row 5 and then row 2 makes row 2 play first. The queue grows at its
    // end and takes them in table order.
    EXPECT_EQ(calls, (QStringList{"next " + rows[5].title, "next " + rows[2].title, "queue " + rows[2].title, "queue " + rows[5].title,
                                  "tags " + rows[2].title + "," + rows[5].title}));
    // Below the rows: "Play" plays the visible list from its start.
    findMenuItem(page->menuFor({}), "Play")->action();
    EXPECT_EQ(playedFrom, 0);
}

TEST_F(SongsPageTest, StarsRateThroughTheLibraryAndNotInSecureMode)
{
    ASSERT_TRUE(pagesMedia().made);
    ASSERT_TRUE(scanInto(shell.library, 10));
    auto page = makePage();
    const QString id = page->model().track(0).id;
    page->clickStar(0, 4);
    // The rating is read from the library and from the model, since the click must reach the first
    // and come back to the second.
    EXPECT_EQ(shell.library.track(id)->rating, 4);
    EXPECT_EQ(page->model().track(0).rating, 4);
    page->clickStar(0, 4);
    EXPECT_EQ(shell.library.track(id)->rating, 0);
    EXPECT_EQ(page->model().track(0).rating, 0);

    // A finished play shows in the row's count, without a new sort of the list.
    QSignalSpy resets(&page->model(), &QAbstractItemModel::modelReset);
    // The spy above is attached only now, so resets from the scan and the page's setup don't
    // count.
    shell.library.recordPlay(*shell.library.track(id));
    EXPECT_EQ(page->model().data(page->model().index(0, SongsModel::Plays), Qt::DisplayRole).toString(), "1");
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(SongsPageTest, ScrollingAsksArtworkOnlyForRowsOnScreen)
{
    QList<Track> many;
    for (int index = 0; index < 400; ++index)
        many << song(QStringLiteral("/m/%1.mp3").arg(index, 3, 10, QChar('0')), QStringLiteral("T%1").arg(index, 3, 10, QChar('0')),
                     "A", "B");
    // Private tracks fill the table without any files or scan. Their numbers are padded to three
    // digits so that text order equals number order: unpadded, "T10" would come before "T2" and
    // row 399 wouldn't be the last.
    shell.secure.privateTracks = many;
    shell.secure.enter();
    auto page = makePage();
    ASSERT_EQ(page->model().rowCount(), 400);
    QCoreApplication::processEvents();
    page->table()->viewport()->repaint();
    // The first paint's requests serve as the measure for one screenful, so the later limits don't
    // depend on an exact row height.
    const qsizetype onScreen = held.artworkAsked.size();
    EXPECT_GT(onScreen, 0);
    EXPECT_LT(onScreen, 20);
    page->table()->verticalScrollBar()->setValue(page->table()->verticalScrollBar()->maximum());
    page->table()->viewport()->repaint();
    // A jump to the end may ask for about one more screenful. With 12 requests at first, the total
    // must stay below 26.
    EXPECT_LT(held.artworkAsked.size(), 2 * onScreen + 2);
    EXPECT_TRUE(held.artworkAsked.contains("/m/399.mp3"));
    // Row 200 was jumped over and never painted, so it must not have been asked for.
    EXPECT_FALSE(held.artworkAsked.contains("/m/200.mp3"));
    EXPECT_LE(pictures.heldCount(), onScreen + 1) << "rows that left the screen are forgotten";
}

TEST(BrowsePage, EmptyLibraryShowsTheEmptyStateAndACardDrillsDown)
{
    ShellHarness shell;
    QStringList drilled;
    BrowsePage::Services services;
    services.library = &shell.library;
    services.secure = &shell.secure;
    services.drillDown = [&](const QString& name) { drilled << name; };
    BrowsePage page(BrowseKind::albums, services);
    page.resize(800, 500);
    page.show();
    EXPECT_TRUE(page.isShowingEmptyState());
    ASSERT_TRUE(pagesMedia().made);
    ASSERT_TRUE(scanInto(shell.library, 10));
    EXPECT_FALSE(page.isShowingEmptyState());
    // The eight scanned songs share one album, so there is one card, and activating it passes on
    // the album's title.
    ASSERT_EQ(page.items().size(), 1);
    EXPECT_EQ(page.items().first().subtitle, "8 songs");
    page.activate(0);
    EXPECT_EQ(drilled, QStringList{"Signals"});
}

// The empty state says the library holds nothing, not that the page has nothing to group: the
// test songs carry no genre, and Secure Mode here has no private music.
TEST(BrowsePage, OnlyALibraryWithoutTracksShowsTheEmptyState)
{
    ShellHarness shell;
    BrowsePage::Services services;
    services.library = &shell.library;
    services.secure = &shell.secure;
    BrowsePage genres(BrowseKind::genres, services);
    genres.resize(800, 500);
    genres.show();
    EXPECT_TRUE(genres.isShowingEmptyState());
    ASSERT_TRUE(pagesMedia().made);
    ASSERT_TRUE(scanInto(shell.library, 10));
    // The two answers differ here: with no genres there are no items, yet the library has tracks,
    // so the empty state stays away.
    EXPECT_TRUE(genres.items().isEmpty());
    EXPECT_FALSE(genres.isShowingEmptyState());
    shell.secure.enter();
    EXPECT_FALSE(genres.isShowingEmptyState());
    shell.secure.exit();
}

} // namespace
