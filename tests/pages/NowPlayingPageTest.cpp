/*
 * Drives the Now Playing page through real clicks and resizes, with the video session and the
 * playlist creator replaced by fakes. The page picks its layout from the hub's source and the
 * player's current track, and the video layout picks a card from the state of the video session;
 * both choices are static functions with a table test, and the other tests watch them through the
 * page. After a change to the player a test calls settleHub() before reading the page, whereas a
 * hub claim or the fake video's announce() can be read at once. SecureMode is shared by the whole
 * process, so the test that turns it on turns it off again.
 */
#include "PagesTestSupport.h"
#include "pages/ArtworkCache.h"
#include "pages/ArtworkView.h"
#include "pages/NowPlayingPage.h"
#include "pages/NowPlayingVideoLayout.h"
#include "pages/NowPlayingVideoSource.h"
#include "pages/OneLineLabel.h"
#include "pages/QueuePlaylistCreator.h"
#include "pages/QueueRowDelegate.h"
#include "pages/RecentlyPlayedList.h"
#include "pages/UpNextModel.h"
#include "pages/VideoUpNextPane.h"
#include "sharedui/OlvexTheme.h"
#include "sharedui/OlvexWrappedText.h"
#include "support/ShownWhole.h"
#include "support/SmallDisk.h"
#include "support/TestTools.h"
#include "transport/VarnelSeekBar.h"
#include "transport/VarnelTransport.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;
using Source = NowPlayingHubCore::Source;
using Layout = NowPlayingPage::Layout;
using Card = NowPlayingVideoLayout::Card;

namespace {

// Keeps names and track ids exactly as received, in order and unchecked, so a test sees what the
// pane handed over.
class FakePlaylists final : public QueuePlaylistCreator {
public:
    QList<std::pair<QString, QStringList>> created;
    void create(const QString& name, const QStringList& trackIDs) override { created.append({name, trackIDs}); }
};

// The video session as the layout sees it, set by the test.
class FakeVideoSource final : public NowPlayingVideoSource {
public:
    // The overrides return these fields as they are. Assigning to one tells nobody; the layout
    // hears of it when announce() emits changed(), so a test can set several fields and have them
    // seen as one change.
    PlaybackPresentation presentationValue = PlaybackPresentation::inlinePresentation();
    bool player = false;
    bool preparing = false;
    // A negative value means that the progress isn't known, and the preparing card's bar is then
    // indeterminate.
    double progress = -1;
    VideoPrepareStage stage = VideoPrepareStage::Remux;
    QString titleValue;
    std::optional<QString> problemValue;
    bool playing = false;
    PlaybackQueue<Track> queueValue;
    // Requests are recorded and not carried out: playing an item leaves currentIndex alone, and
    // popping in leaves the presentation alone. The state stays what the test set.
    QList<qint64> played;
    int popIns = 0;

    PlaybackPresentation presentation() const override { return presentationValue; }
    bool hasPlayer() const override { return player; }
    bool isPreparing() const override { return preparing; }
    double prepareProgress() const override { return progress; }
    VideoPrepareStage prepareStage() const override { return stage; }
    QString title() const override { return titleValue; }
    std::optional<QString> problem() const override { return problemValue; }
    bool isPlaying() const override { return playing; }
    const PlaybackQueue<Track>& queue() const override { return queueValue; }
    void playQueueItem(qint64 index) override { played << index; }
    void popIn() override { ++popIns; }
    QWidget* createSurface(QWidget* parent) override
    {
        // A frame of the "video": a gradient, so screenshots show where the picture goes.
        auto* surface = new QWidget(parent);
        // A plain child widget paints its palette's Window brush only with auto-fill on; without
        // it the gradient would not appear.
        surface->setAutoFillBackground(true);
        QPalette palette = surface->palette();
        QLinearGradient gradient(0, 0, 640, 360);
        gradient.setColorAt(0, QColor(30, 60, 120));
        gradient.setColorAt(1, QColor(200, 120, 40));
        palette.setBrush(QPalette::Window, gradient);
        surface->setPalette(palette);
        return surface;
    }
    void announce() { emit changed(); }
};

class NowPlayingPageTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The look belongs to the whole application and
    // decides how large text is, so it has to be in place before widgets are built and measured.
    static void SetUpTestSuite()
    {
        olvex::OlvexAppearance::setPolicy(olvex::OlvexAppearancePolicy::darkOnly);
        olvex::OlvexTheme::setSignature(olvex::OlvexSignature::gold);
        olvex::OlvexTheme::apply(*qApp);
    }
    // After a fatal failure in SetUp gtest skips the test body, so the tests can index songs and
    // videos without checking them first.
    void SetUp() override { ASSERT_TRUE(pagesMedia().made); }

    // A null creator gives a page without playlists. The hooks read confirmClear and typedName
    // when they are asked, so a test may set them after the page exists. Tests hold the page in a
    // local, which is gone before the fixture's members it points to.
    std::unique_ptr<NowPlayingPage> makePage(QueuePlaylistCreator* creator)
    {
        NowPlayingPage::Models models;
        models.player = shell.player.get();
        models.bookmarks = &shell.bookmarks;
        models.library = &shell.library;
        models.history = &shell.history;
        models.hub = shell.hub.get();
        models.secure = &SecureMode::shared();
        models.secureLink = &shell.secure;
        models.artwork = &artwork;
        models.video = &video;
        models.playlists = creator;
        models.openHistory = [this] { ++historyOpened; };
        models.recentActions.openVideo = [this](const Track& track, std::optional<double>) { openedVideos << track.id; };
        models.upNextHooks.confirmClear = [this](QWidget*) { return confirmClear; };
        models.upNextHooks.askPlaylistName = [this](QWidget*) { return typedName; };
        auto page = std::make_unique<NowPlayingPage>(std::move(models));
        page->resize(1100, 760);
        page->show();
        return page;
    }
    // The index must lie between 0 and 3, the range of the titles. Title, artist and length are
    // set here and not read from the file. Two calls with the same index give the same id, which
    // the duplicate test relies on.
    Track song(int index)
    {
        static const QStringList titles{"Blue Hour", "Copper Sky", "Driftwood", "Ember Lane"};
        Track track = makeTrack(pagesMedia().songs[index], titles[index], QStringLiteral("The Test Tones"), QStringLiteral("Signals"));
        track.durationSeconds = 1;
        return track;
    }
    // The hub re-publishes the player's changes one turn of the loop later.
    void settleHub() { settle(); }

    ShellHarness shell;
    // The loader returns no bytes for whatever it is asked, so the pages run without a cover
    // picture.
    ArtworkCache artwork{[](const QString&) { return QByteArray(); }};
    FakeVideoSource video;
    FakePlaylists playlists;
    int historyOpened = 0;
    QStringList openedVideos;
    // Answers to the pane's two questions. For the name, nullopt is a cancelled prompt, while a
    // blank string counts as typed.
    bool confirmClear = false;
    std::optional<QString> typedName;
};

struct LayoutCase {
    // Becomes part of the gtest name, so it must be unique in its table and made of letters,
    // digits and underscores.
    const char* name;
    Source source;
    bool hasCurrentTrack;
    Layout layout;
};

class NowPlayingLayoutChoice : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(NowPlayingLayoutChoice, FollowsTheHubSourceAndTheCurrentTrack)
{
    EXPECT_EQ(NowPlayingPage::chooseLayout(GetParam().source, GetParam().hasCurrentTrack), GetParam().layout);
}

// Radio has no layout of its own: with a paused track behind it the music layout stays, without
// one the recently played list shows. Video takes its own layout with or without a track.
INSTANTIATE_TEST_SUITE_P(
    Table, NowPlayingLayoutChoice,
    ::testing::Values(LayoutCase{"NothingPlayed", Source::None, false, Layout::RecentlyPlayed},
                      LayoutCase{"MusicPlays", Source::Local, true, Layout::Music},
                      LayoutCase{"RadioOverAPausedTrack", Source::Radio, true, Layout::Music},
                      LayoutCase{"RadioWithAnEmptyQueue", Source::Radio, false, Layout::RecentlyPlayed},
                      LayoutCase{"VideoOverAMusicTrack", Source::Video, true, Layout::Video},
                      LayoutCase{"VideoAlone", Source::Video, false, Layout::Video}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// One page goes through the layouts in turn, so the moves between them are tested as well as the
// choice itself.
TEST_F(NowPlayingPageTest, FollowsThePlayerAndTheHubBetweenItsLayouts)
{
    auto page = makePage(&playlists);
    EXPECT_EQ(page->layout(), Layout::RecentlyPlayed);

    shell.player->play({song(0), song(1)}, 0);
    settleHub();
    ASSERT_EQ(page->layout(), Layout::Music);
    EXPECT_EQ(page->titleText(), QStringLiteral("Blue Hour"));
    EXPECT_EQ(page->artistText(), QStringLiteral("The Test Tones — Signals"));
    EXPECT_EQ(page->artwork()->trackID(), song(0).id);
    EXPECT_TRUE(page->problemText().isEmpty());

    // A claim reaches the page before it returns, so no settleHub() is needed here, unlike after
    // play() or clearQueue().
    shell.hub->claim(Source::Video);
    EXPECT_EQ(page->layout(), Layout::Video);
    // The song is still in the queue under the video, so leaving the video for the radio brings
    // the music layout back.
    shell.hub->claim(Source::Radio);
    EXPECT_EQ(page->layout(), Layout::Music);

    shell.player->clearQueue();
    settleHub();
    EXPECT_EQ(page->layout(), Layout::RecentlyPlayed);
}

// With both names empty what remains is the separator with its spaces. A change that drops it for
// missing parts would fail here.
TEST_F(NowPlayingPageTest, TheArtistLineKeepsItsSeparatorWhenArtistAndAlbumAreEmpty)
{
    auto page = makePage(&playlists);
    Track bare = song(2);
    bare.artist.clear();
    bare.album.clear();
    shell.player->play({bare}, 0);
    settleHub();
    EXPECT_EQ(page->artistText(), QStringLiteral(" — "));
}

TEST_F(NowPlayingPageTest, CrossfadeMenuNamesTheLengthAndChecksItsChoice)
{
    EXPECT_EQ(NowPlayingPage::crossfadeLabel(0), QStringLiteral("Crossfade off"));
    EXPECT_EQ(NowPlayingPage::crossfadeLabel(6), QStringLiteral("Crossfade 6s"));
    // Fractions are cut and not rounded: 4.9 reads as 4.
    EXPECT_EQ(NowPlayingPage::crossfadeLabel(4.9), QStringLiteral("Crossfade 4s"));

    auto page = makePage(&playlists);
    shell.player->play({song(0)}, 0);
    settleHub();
    QToolButton* menu = page->crossfadeMenu();
    EXPECT_EQ(menu->text(), QStringLiteral("Crossfade off"));
    QStringList items;
    QStringList checked;
    for (QAction* action : menu->menu()->actions()) {
        items << action->text();
        if (action->isChecked())
            checked << action->text();
    }
    EXPECT_EQ(items, (QStringList{"Off", "3 seconds", "6 seconds", "9 seconds", "12 seconds"}));
    EXPECT_EQ(checked, QStringList{"Off"});

    // Position 2 is "6 seconds" in the list checked above. trigger() does what a click would,
    // without opening the menu.
    menu->menu()->actions().at(2)->trigger();
    settleHub();
    EXPECT_EQ(shell.player->crossfadeSeconds(), 6);
    EXPECT_EQ(menu->text(), QStringLiteral("Crossfade 6s"));
    checked.clear();
    // The marks are read again in full, so the test also sees that the one on "Off" has gone.
    for (QAction* action : menu->menu()->actions()) {
        if (action->isChecked())
            checked << action->text();
    }
    EXPECT_EQ(checked, QStringList{"6 seconds"});
}

TEST_F(NowPlayingPageTest, TheBookmarkButtonAddsTheMomentAndItsMarker)
{
    TempDir folder;
    const QString longSong = folder.file(QStringLiteral("long.mp3"));
    // The fixture's songs count as 1 second long, too short for a moment past the first minute, so
    // 80 seconds of silence are made here.
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "80", longSong}));
    auto page = makePage(&playlists);
    Track track = makeTrack(longSong, QStringLiteral("Long Song"), QStringLiteral("Tones"), QStringLiteral("Signals"));
    // Set to match the file, so that 65 lies inside the track when the player seeks.
    track.durationSeconds = 80;
    shell.player->play({track}, 0);
    settleHub();
    shell.player->seek(65);
    settleHub();
    ASSERT_EQ(shell.player->position(), 65);

    // The tooltip names Ctrl+B, but the button holds no shortcut itself, so the keys don't reach
    // it through the button.
    EXPECT_TRUE(page->bookmarkButton()->shortcut().isEmpty());
    EXPECT_EQ(page->bookmarkButton()->toolTip(), QStringLiteral("Bookmark this moment (Ctrl+B) — find it in the Bookmarks workspace"));
    QTest::mouseClick(page->bookmarkButton(), Qt::LeftButton);
    settleHub();
    const std::vector<TrackBookmark> marks = shell.bookmarks.ledger().markers(longSong);
    ASSERT_EQ(marks.size(), 1u);
    // 65 seconds are one minute and five, written with two digits for the seconds. The same 65 is
    // the marker's place on the seek bar.
    EXPECT_EQ(marks.front().name, QStringLiteral("At 1:05"));
    EXPECT_EQ(page->transport()->seekBar()->markers(), std::vector<double>{65});
    EXPECT_TRUE(page->transport()->seekBar()->showsMarkers());
}

TEST_F(NowPlayingPageTest, ThePlayersProblemIsShownWholeWhateverTheWindowsSize)
{
    Track track = song(0);
    track.title = QStringLiteral("05 Lullaby (Reprise)");
    // A new page is built for each size, so the message has to fit from its first showing and not
    // just after a resize.
    for (const QSize size : {QSize(1920, 1080), QSize(1100, 760)}) {
        SCOPED_TRACE(size.width());
        auto page = makePage(&playlists);
        page->resize(size);
        // Armed before play(), because playing is what starts the output, and armed again in each
        // round.
        shell.output->failNextStart(QStringLiteral("no sound server (Connection refused)"));
        shell.player->play({track}, 0);
        settleHub();
        const QString problem = shell.player->problem().value_or(QString());
        // The player adds advice to the output's words. This makes sure that the long text is the
        // one measured below.
        ASSERT_TRUE(problem.contains(QStringLiteral("Start the sound server")));
        EXPECT_EQ(page->problemText(), problem);
        EXPECT_TRUE(shownWhole(labelShowing(*page, problem)));
        // Removes the failed track, so the next round's page starts from an empty player.
        shell.player->clearQueue();
        settleHub();
    }
}

TEST_F(NowPlayingPageTest, ABookmarkThatCouldNotBeSavedIsSaidUnderTheButtonAndTheNextOneSavesIt)
{
    // The disk is mounted at the folder that holds bookmarks.json, so filling it makes that file's
    // save fail.
    SmallDisk disk(shell.dir.file(QStringLiteral("data")));
    if (!disk.mounted())
        GTEST_SKIP() << "a small disk can't be mounted here";
    auto page = makePage(&playlists);
    shell.player->play({song(0)}, 0);
    settleHub();
    const QString file = shell.dir.file(QStringLiteral("data/bookmarks.json"));
    QTest::mouseClick(page->bookmarkButton(), Qt::LeftButton);
    settleHub();
    // The bytes of one good save, kept for comparison: a failed save must leave the earlier file
    // as it was.
    const QByteArray saved = readFile(file);
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(page->bookmarksProblemText().isEmpty());

    ASSERT_TRUE(disk.fill());
    QTest::mouseClick(page->bookmarkButton(), Qt::LeftButton);
    settleHub();
    // The marker is there, the file as it was, and the page says why.
    EXPECT_EQ(page->transport()->seekBar()->markers().size(), 2u);
    EXPECT_EQ(readFile(file), saved);
    const QString problem = page->bookmarksProblemText();
    EXPECT_TRUE(problem.startsWith(QStringLiteral("Couldn't save bookmarks: "))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("No space left on device"))) << problem.toStdString();
    EXPECT_TRUE(shownWhole(labelShowing(*page, problem)));

    disk.release();
    // Once there is space again a further bookmark starts the save; its success also takes the
    // problem text away.
    QTest::mouseClick(page->bookmarkButton(), Qt::LeftButton);
    settleHub();
    EXPECT_TRUE(page->bookmarksProblemText().isEmpty());
    QString error;
    const std::optional<BookmarkLedger> ledger = BookmarkStore::decode(readFile(file), &error);
    ASSERT_TRUE(ledger) << error.toStdString();
    // Three clicks give three markers. The save writes the whole ledger, so the second bookmark,
    // whose own save failed, is in the file too.
    EXPECT_EQ(ledger->markers(song(0).id).size(), 3u);
}

// The page's column, top to bottom, as far as it shows: nothing in it lies over the widget
// above it, and the artwork tile keeps its exact size.
::testing::AssertionResult stackedWithoutOverlap(NowPlayingPage& page)
{
    // Positions are measured in the column's own coordinates, so it doesn't matter how far the
    // scroll area has moved.
    QWidget* column = page.musicColumn()->widget();
    // The order is part of the check and must match the page from top to bottom; a widget listed
    // too late would be reported as lying over the one before it. Hidden widgets are left out,
    // since their geometry says nothing.
    const QList<QWidget*> order{page.artwork(), page.titleLine(), page.artistLine(), page.problemLine(), page.transport(),
                                page.crossfadeMenu()};
    QList<QWidget*> shown;
    for (QWidget* widget : order) {
        if (widget->isVisibleTo(&page))
            shown.append(widget);
    }
    // The line for a failed bookmark save is found as a visible wrapped text directly in the
    // column that isn't the player's problem line. It is appended last because it stands below the
    // buttons.
    if (const auto lines = column->findChildren<olvex::OlvexWrappedText*>(Qt::FindDirectChildrenOnly); !lines.isEmpty()) {
        for (olvex::OlvexWrappedText* line : lines) {
            if (line != page.problemLine() && line->isVisibleTo(&page))
                shown.append(line); // the bookmarks' failed save, under the buttons
        }
    }
    // The widget is larger than the tile by a shadow margin on both sides. With a side of 100 and
    // a margin of 10 it would have to be 120 × 120 around a tile of 100 × 100, so a squeezed tile
    // and a squeezed margin are both noticed.
    if (page.artwork()->size() != QSize(ArtworkView::kSide + 2 * ArtworkView::kShadowMargin, ArtworkView::kSide + 2 * ArtworkView::kShadowMargin)
        || page.artwork()->tileRect().size() != QSize(ArtworkView::kSide, ArtworkView::kSide))
        return ::testing::AssertionFailure() << "the artwork is " << page.artwork()->width() << " x " << page.artwork()->height();
    int bottom = 0;
    for (QWidget* widget : shown) {
        // mapTo gives the place within the column even for a widget that sits in a nested parent.
        const QRect placed(widget->mapTo(column, QPoint(0, 0)), widget->size());
        if (placed.top() < bottom)
            return ::testing::AssertionFailure() << widget->metaObject()->className() << " at y " << placed.top()
                                                 << " lies over what ends at " << bottom;
        // Widgets can keep clear of each other and still be pressed flat, so the height is
        // compared with the minimum hint as well.
        if (placed.height() < widget->minimumSizeHint().height())
            return ::testing::AssertionFailure() << widget->metaObject()->className() << " squeezed to " << placed.height();
        // QRect::bottom() is the last row inside the rectangle. A widget at y 10 with height 20
        // has bottom 29, so the next one may start at 30.
        bottom = placed.bottom() + 1;
    }
    // Content past the column's end would lie outside what the scroll area can reach.
    if (bottom > column->height())
        return ::testing::AssertionFailure() << "the column ends at " << column->height() << ", its content at " << bottom;
    return ::testing::AssertionSuccess();
}

// At every window size down to the smallest (whose page is about 915 × 558), with the sound
// server's problem and a failed bookmark save under the title, nothing is drawn over the
// artwork or over anything else: the column scrolls where it must. A title too long for its
// line ends in "…" and shows whole in its tooltip.
TEST_F(NowPlayingPageTest, NothingLiesOverTheArtworkAtTheSmallestWindowWithTwoProblemsShowing)
{
    // The bookmarks' folder is a file: every save of a bookmark fails.
    const QString data = shell.dir.file(QStringLiteral("data"));
    // The folder has to go first: a file can't be opened for writing under the name of an existing
    // folder.
    QDir(data).removeRecursively();
    QFile blocker(data);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QString longTitle = QStringLiteral("An Exceptionally Long Title That Should Not Fit Any Line Of This Page, However Wide");
    Track track = song(0);
    track.title = longTitle;
    auto page = makePage(&playlists);
    // Gives the first of the two problems, on the next play(); the click on the bookmark button
    // below gives the second. Both then stay on the page through the resizes.
    shell.output->failNextStart(QStringLiteral("no sound server (Connection refused)"));
    shell.player->play({track}, 0);
    settleHub();
    QTest::mouseClick(page->bookmarkButton(), Qt::LeftButton);
    settleHub();
    ASSERT_FALSE(page->problemText().isEmpty());
    ASSERT_TRUE(page->bookmarksProblemText().startsWith(QStringLiteral("Couldn't save bookmarks: ")))
        << page->bookmarksProblemText().toStdString();

    // One page is resized from large to small, and the last size lies below the smallest real one
    // to leave a margin.
    for (const QSize size : {QSize(1920, 1080), QSize(1135, 622), QSize(915, 558), QSize(700, 420)}) {
        SCOPED_TRACE(size.width());
        page->resize(size);
        // Layouts are brought up to date by posted events; without this the positions from before
        // the resize could be measured.
        QCoreApplication::processEvents();
        EXPECT_TRUE(stackedWithoutOverlap(*page));
        EXPECT_TRUE(shownWhole(labelShowing(*page, page->problemText())));
        EXPECT_TRUE(shownWhole(labelShowing(*page, page->bookmarksProblemText())));
        // titleText() keeps the whole title whatever the width, while shownText() is what is
        // drawn. The two must differ here.
        EXPECT_EQ(page->titleText(), longTitle);
        EXPECT_TRUE(page->titleLine()->isElided());
        EXPECT_TRUE(page->titleLine()->shownText().startsWith(QStringLiteral("An Exceptionally")))
            << page->titleLine()->shownText().toStdString();
        EXPECT_TRUE(page->titleLine()->shownText().endsWith(QStringLiteral("…")));
        EXPECT_EQ(hoverToolTip(*page->titleLine()), longTitle);
    }

    // A title that fits shows whole, without a tooltip.
    shell.player->play({song(1)}, 0);
    settleHub();
    EXPECT_EQ(page->titleLine()->shownText(), QStringLiteral("Copper Sky"));
    EXPECT_TRUE(hoverToolTip(*page->titleLine()).isEmpty());
}

// --- Up Next ---------------------------------------------------------------------------

QString leadOf(QAbstractItemModel& model, int row)
{
    const QModelIndex index = model.index(row, 0);
    // A symbol comes first, and the text stands in when there is none. A role without a value
    // gives an invalid QVariant, which reads as an empty string and so falls through to the text.
    const QString symbol = index.data(QueueRowRole::LeadSymbol).toString();
    return symbol.isEmpty() ? index.data(QueueRowRole::LeadText).toString() : symbol;
}

TEST_F(NowPlayingPageTest, UpNextMarksTheCurrentRowAndIgnoresPositionTicks)
{
    auto page = makePage(&playlists);
    shell.player->play({song(0), song(1), song(2)}, 1);
    settleHub();
    UpNextModel& model = *page->upNext()->model();
    ASSERT_EQ(model.rowCount(), 3);
    // Rows are numbered from 1, and the current row carries the speaker in place of its "2".
    EXPECT_EQ((QStringList{leadOf(model, 0), leadOf(model, 1), leadOf(model, 2)}), (QStringList{"1", "speaker.wave.2.fill", "3"}));
    EXPECT_TRUE(model.index(1, 0).data(QueueRowRole::IsCurrent).toBool());
    EXPECT_EQ(model.index(2, 0).data(QueueRowRole::DurationText).toString(), QStringLiteral("0:01"));

    // A model reset makes a view drop its selection and read its rows anew. Ticks move the
    // position alone, so five of them must leave the count unchanged.
    const int resets = model.resets();
    for (int tick = 0; tick < 5; ++tick)
        shell.player->tick();
    settleHub();
    EXPECT_EQ(model.resets(), resets);

    // Pausing keeps the row current; its symbol changes and the number doesn't come back.
    shell.player->togglePlayPause();
    settleHub();
    EXPECT_EQ(leadOf(model, 1), QStringLiteral("pause.fill"));

    // A click plays the row.
    QListView* list = page->upNext()->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model.index(2, 0)).center());
    settleHub();
    EXPECT_EQ(shell.player->queue().currentIndex, 2);
    // The row that was current before has its own number again: index 1 reads "2".
    EXPECT_EQ(leadOf(model, 1), QStringLiteral("2"));
}

TEST_F(NowPlayingPageTest, UpNextRemovesClearsAndCancels)
{
    auto page = makePage(&playlists);
    shell.player->play({song(0), song(1), song(2)}, 0);
    settleHub();
    UpNextPane* pane = page->upNext();

    // With the middle of three songs gone, the third moves up to index 1.
    pane->removeRow(1);
    settleHub();
    EXPECT_EQ(pane->model()->rowCount(), 2);
    EXPECT_EQ(shell.player->queue().items[1].id, song(2).id);

    // The click asks for confirmation and gets a no, so both remaining songs stay.
    confirmClear = false;
    QTest::mouseClick(pane->clearButton(), Qt::LeftButton);
    settleHub();
    EXPECT_EQ(shell.player->queue().count(), 2);

    confirmClear = true;
    QTest::mouseClick(pane->clearButton(), Qt::LeftButton);
    settleHub();
    EXPECT_TRUE(shell.player->queue().isEmpty());
    EXPECT_EQ(page->layout(), Layout::RecentlyPlayed);
    // The pane can still be read after the page has gone to another layout, and its button is off
    // because the queue is empty.
    EXPECT_FALSE(pane->clearButton()->isEnabled());
}

TEST_F(NowPlayingPageTest, SavingTheQueueHandsTheNameAsTypedAndEveryItemInOrder)
{
    auto page = makePage(&playlists);
    // The first song stands in the queue twice. The saved list must keep both places, so ids are
    // not made unique on the way.
    shell.player->play({song(0), song(1), song(0)}, 0);
    settleHub();
    UpNextPane* pane = page->upNext();
    ASSERT_TRUE(pane->saveButton()->isEnabled());

    // A cancelled prompt: the creator is not called at all.
    typedName.reset();
    QTest::mouseClick(pane->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(playlists.created.isEmpty());

    // Three spaces are a typed name and are handed on untrimmed; the pane leaves it to the creator
    // to judge them.
    typedName = QStringLiteral("   ");
    QTest::mouseClick(pane->saveButton(), Qt::LeftButton);
    ASSERT_EQ(playlists.created.size(), 1);
    EXPECT_EQ(playlists.created.first().first, QStringLiteral("   "));
    EXPECT_EQ(playlists.created.first().second, (QStringList{song(0).id, song(1).id, song(0).id}));
}

TEST_F(NowPlayingPageTest, SavingTheQueueIsDisabledInSecureModeAndAbsentWithoutPlaylists)
{
    auto page = makePage(&playlists);
    shell.player->play({song(0)}, 0);
    settleHub();
    QAbstractButton* save = page->upNext()->saveButton();
    // The button follows the shared mode at once, without a turn of the event loop.
    SecureMode::shared().setActive(true);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->toolTip(), QString::fromUtf8(UpNextPane::kSecureSaveTip));
    typedName = QStringLiteral("Private");
    // Calls the action past the disabled button, with a name ready to be given, so the refusal
    // must come from the pane itself.
    page->upNext()->saveQueue();
    EXPECT_TRUE(playlists.created.isEmpty());
    // Switched off for the checks below and for later tests in the same process. The checks since
    // it was switched on are EXPECTs, so a failure there doesn't skip this line.
    SecureMode::shared().setActive(false);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(save->toolTip(), QStringLiteral("Save this queue as a playlist"));

    auto withoutPlaylists = makePage(nullptr);
    EXPECT_FALSE(withoutPlaylists->upNext()->saveButton()->isVisibleTo(withoutPlaylists.get()));
}

TEST_F(NowPlayingPageTest, SeeAllOpensTheHistory)
{
    auto page = makePage(&playlists);
    // Recorded before the scan, so the entry has no track in the library yet. The header's action
    // is waited for, because the list fills in after the library knows the song.
    shell.history.record(song(0).id, PlayHistoryEntry::Kind::Music);
    ASSERT_TRUE(scanInto(shell.library, 10));
    ASSERT_TRUE(waitFor([&] { return page->recentlyPlayed()->headerAction() != nullptr; }));
    QTest::mouseClick(page->recentlyPlayed()->headerAction(), Qt::LeftButton);
    EXPECT_EQ(historyOpened, 1);
}

TEST_F(NowPlayingPageTest, ARecentlyPlayedVideoOpensThroughTheApplication)
{
    auto page = makePage(&playlists);
    ASSERT_TRUE(scanInto(shell.library, 10));
    shell.history.record(pagesMedia().videos[0], PlayHistoryEntry::Kind::Video);
    ASSERT_TRUE(waitFor([&] { return page->recentlyPlayed()->rowButtons().size() == 1; }));
    // The click ends in the openVideo hook given by the fixture, which records the id; no video is
    // opened in the test.
    QTest::mouseClick(page->recentlyPlayed()->rowButtons().front(), Qt::LeftButton);
    EXPECT_EQ(openedVideos, QStringList{pagesMedia().videos[0]});
}

// --- the video layout ------------------------------------------------------------------

struct CardCase {
    const char* name;
    PlaybackPresentation presentation;
    bool hasPlayer;
    bool preparing;
    bool problem;
    Card card;
};

class VideoCardChoice : public ::testing::TestWithParam<CardCase> {};

TEST_P(VideoCardChoice, FollowsPresentationPlayerPreparationAndProblem)
{
    const CardCase& c = GetParam();
    EXPECT_EQ(NowPlayingVideoLayout::chooseCard(c.presentation, c.hasPlayer, c.preparing, c.problem), c.card);
}

// The table fixes an order of precedence: a presentation away from the page comes first, then a
// player, then preparation, then a problem, and the recently played list is left for none of them.
// With player, preparing and problem set together the picture still wins, and a problem stays
// hidden while a video is being prepared.
INSTANTIATE_TEST_SUITE_P(
    Table, VideoCardChoice,
    ::testing::Values(
        CardCase{"Playing", PlaybackPresentation::inlinePresentation(), true, false, false, Card::Picture},
        CardCase{"PlayerWinsOverPreparing", PlaybackPresentation::inlinePresentation(), true, true, true, Card::Picture},
        CardCase{"Preparing", PlaybackPresentation::inlinePresentation(), false, true, true, Card::Preparing},
        CardCase{"Failed", PlaybackPresentation::inlinePresentation(), false, false, true, Card::Failure},
        CardCase{"Nothing", PlaybackPresentation::inlinePresentation(), false, false, false, Card::RecentlyPlayed},
        CardCase{"PoppedOut", PlaybackPresentation::poppedOut(), true, false, false, Card::Away},
        CardCase{"FullScreen", PlaybackPresentation::fullScreen(PlaybackPresentation::Return::Inline), false, false, true, Card::Away}),
    [](const ::testing::TestParamInfo<CardCase>& info) { return std::string(info.param.name); });

// One video layout is led through its cards by changing the fake field by field. Fields set
// earlier stay set, so later steps also test which state wins.
TEST_F(NowPlayingPageTest, VideoLayoutShowsStageWordsChipsAndTheFolderQueue)
{
    auto page = makePage(&playlists);
    shell.hub->claim(Source::Video);
    NowPlayingVideoLayout* layout = page->videoLayout();
    ASSERT_EQ(page->layout(), Layout::Video);
    EXPECT_EQ(layout->card(), Card::RecentlyPlayed);
    EXPECT_TRUE(layout->transport()->seekBar()->markers().empty());

    video.preparing = true;
    video.titleValue = QStringLiteral("Holiday");
    video.stage = VideoPrepareStage::FullTranscode;
    video.announce();
    EXPECT_EQ(layout->card(), Card::Preparing);
    EXPECT_EQ(layout->preparingCard()->text(), QStringLiteral("Converting video “Holiday”…"));
    EXPECT_EQ(layout->preparingCard()->bar()->maximum(), 0); // indeterminate
    video.progress = 0.25;
    video.stage = VideoPrepareStage::AudioTranscode;
    video.announce();
    // The bar runs to 1000, so a progress of 0.25 stands at 250. A known progress is what turns it
    // from indeterminate to measured.
    EXPECT_EQ(layout->preparingCard()->bar()->maximum(), 1000);
    EXPECT_EQ(layout->preparingCard()->bar()->value(), 250);
    EXPECT_EQ(layout->preparingCard()->text(), QStringLiteral("Converting audio “Holiday”…"));
    EXPECT_EQ(VideoPreparingCard::stageWord(VideoPrepareStage::Remux), QStringLiteral("Repacking"));

    // The problem shows because preparation has ended and there is no player.
    video.preparing = false;
    video.problemValue = QStringLiteral("The file could not be read.");
    video.announce();
    EXPECT_EQ(layout->card(), Card::Failure);
    EXPECT_EQ(layout->failureCard()->text(), QStringLiteral("The file could not be read."));

    // The problem is still set from the step before, yet the player takes the card to the picture.
    video.player = true;
    video.announce();
    EXPECT_EQ(layout->card(), Card::Picture);
    EXPECT_EQ(layout->pictureCard()->chip()->text(), QStringLiteral("In app"));
    EXPECT_NE(layout->pictureCard()->surface(), nullptr);

    // The player is still there; the presentation alone sends the card to its "away" form.
    video.presentationValue = PlaybackPresentation::poppedOut();
    video.announce();
    EXPECT_EQ(layout->card(), Card::Away);
    EXPECT_EQ(layout->awayCard()->chip()->text(), QStringLiteral("Popped out"));
    QTest::mouseClick(static_cast<QAbstractButton*>(layout->awayCard()->bringBack()), Qt::LeftButton);
    // The fake counts the request and stays popped out, so the test sets the next presentation
    // itself.
    EXPECT_EQ(video.popIns, 1);
    video.presentationValue = PlaybackPresentation::fullScreen(PlaybackPresentation::Return::PoppedOut);
    video.announce();
    EXPECT_EQ(layout->awayCard()->chip()->text(), QStringLiteral("Full screen"));
}

// Short text must be visible whole at the card's normal size. Text that can't fit must end in an
// ellipsis and be complete in the tooltip.
TEST_F(NowPlayingPageTest, TheVideoCardsShowTheirTextsWholeOrCutWithTheWholeInTheTooltip)
{
    auto page = makePage(&playlists);
    shell.hub->claim(Source::Video);
    NowPlayingVideoLayout* layout = page->videoLayout();
    video.preparing = true;
    video.titleValue = QStringLiteral("Bars Test");
    // The stage is still at its default, Remux, which the card words as "Repacking".
    video.announce();
    ASSERT_EQ(layout->card(), Card::Preparing);
    const QString preparing = QStringLiteral("Repacking “Bars Test”…");
    EXPECT_TRUE(shownWhole(labelShowing(*layout->preparingCard(), preparing)));

    video.preparing = false;
    video.problemValue = QStringLiteral("Couldn't prepare this video: This file can't be read as media: it is a playlist "
                                        "that opens other files, which this player doesn't follow.");
    video.announce();
    ASSERT_EQ(layout->card(), Card::Failure);
    EXPECT_TRUE(shownWhole(labelShowing(*layout->failureCard(), *video.problemValue)));

    // A card too small for the text: it ends in "…" and the tooltip holds it whole.
    layout->failureCard()->resize(AspectCard::kMinimumWidth, AspectCard::kMinimumWidth * 9 / 16);
    // The label is looked up by its whole text although it now draws a cut one. The cast gives
    // null for another kind of label, which the next line catches.
    auto* text = qobject_cast<olvex::OlvexWrappedText*>(labelShowing(*layout->failureCard(), *video.problemValue));
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->isElided());
    EXPECT_TRUE(text->shownLines().last().endsWith(u'…'));
    EXPECT_EQ(hoverToolTip(*text), *video.problemValue);
}

TEST_F(NowPlayingPageTest, VideoFolderQueueReadsItsPositionAndLoadsAClickedRow)
{
    auto page = makePage(&playlists);
    shell.hub->claim(Source::Video);
    VideoUpNextPane* pane = page->videoLayout()->upNext();
    // The titles are empty, so the rows fall back to the file name. Names count from 1 and indexes
    // from 0: index 2 is "clip 3.mp4" and reads "3 of 12".
    for (int index = 0; index < 12; ++index)
        video.queueValue.items.push_back(makeTrack(QStringLiteral("/films/clip %1.mp4").arg(index + 1), QString()));
    video.queueValue.currentIndex = 2;
    video.playing = true;
    video.announce();
    EXPECT_EQ(pane->positionText(), QStringLiteral("3 of 12"));
    QAbstractItemModel& model = *pane->list()->model();
    EXPECT_EQ(model.index(2, 0).data(Qt::DisplayRole).toString(), QStringLiteral("clip 3.mp4"));
    EXPECT_EQ(leadOf(model, 2), QStringLiteral("play.fill"));
    EXPECT_EQ(leadOf(model, 6), QStringLiteral("7"));
    // Pausing changes the current row's symbol; the other rows keep their numbers.
    video.playing = false;
    video.announce();
    EXPECT_EQ(leadOf(model, 2), QStringLiteral("pause.fill"));

    QListView* list = pane->list();
    // Row 6 may lie below the visible part, and a click outside the viewport would not reach it,
    // so it is scrolled into view before its rectangle is read.
    list->scrollTo(model.index(6, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model.index(6, 0)).center());
    EXPECT_EQ(video.played, QList<qint64>{6});

    // One file: no position text; no current index: none either.
    video.queueValue.items.resize(1);
    // The index was 2, beyond the end of a list of one, so it is set to 0 before the change is
    // announced.
    video.queueValue.currentIndex = 0;
    video.announce();
    EXPECT_TRUE(pane->positionText().isEmpty());
    // The added tracks are default ones that serve to make up the number. With several files the
    // text would show, so its absence comes from the missing index.
    video.queueValue.items.resize(4);
    video.queueValue.currentIndex.reset();
    video.announce();
    EXPECT_TRUE(pane->positionText().isEmpty());
    // Without a current row the first one has its plain number and no play or pause symbol.
    EXPECT_EQ(leadOf(model, 0), QStringLiteral("1"));
}

} // namespace
