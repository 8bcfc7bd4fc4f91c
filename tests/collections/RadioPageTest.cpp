/*
 * Drives RadioPage through its fields, buttons, rows and row menus over a real RadioPlayer, with
 * TestStreamPlayer in place of network streams. The tests change stations through the page or the
 * radio, then compare the rows, note line and save problem with the radio's list and its file.
 * File imports finish later, so the tests wait for isImporting to turn false before they read the
 * outcome. SetUp starts the music player, then builds the radio and then the page on top of it.
 */
#include "collections/RadioPage.h"
#include "collections/RadioPlayer.h"

#include "PlayerFixture.h"
#include "pages/PlayingBars.h"
#include "platform/media/TestStreamPlayer.h"
#include "sharedui/OlvexButton.h"
#include "support/SmallDisk.h"
#include "support/StoppedDiskWatchdog.h"
#include "support/StoppedMount.h"
#include "support/TestTools.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace varnel {
namespace {

class RadioPageTest : public test::PlayerTest {
protected:
    void SetUp() override
    {
        test::PlayerTest::SetUp();
        PlayerModel& music = start();
        RadioPlayer::Services services;
        services.makePlayer = [this] {
            auto player = std::make_unique<media::TestStreamPlayer>();
            // The radio takes ownership of the player, so the test keeps just a QPointer, which
            // turns null when the player is deleted and is overwritten by the next station's
            // player.
            stream = player.get();
            return player;
        };
        services.defaults = &harness->defaults;
        services.appSupportFolder = dir.file(QStringLiteral("support"));
        services.music = &music;
        services.hub = [this] { return harness->hub.get(); };
        radio = std::make_unique<RadioPlayer>(std::move(services));
        RadioPage::Hooks hooks;
        // The flag is read when the hook is called, so a test can switch Secure Mode after the
        // page has been built.
        hooks.secureActive = [this] { return secure; };
        page = std::make_unique<RadioPage>(*radio, music, std::move(hooks));
    }
    void TearDown() override
    {
        // The page holds on to the radio, and the radio to parts of the harness, so they go in the
        // reverse order of their making.
        page.reset();
        radio.reset();
        test::PlayerTest::TearDown();
    }
    void type(const QString& name, const QString& url)
    {
        page->nameField()->setText(name);
        page->urlField()->setText(url);
    }
    QStringList names() const
    {
        QStringList listed;
        for (const RadioStation& station : radio->stations())
            listed << station.name;
        return listed;
    }
    QStringList menuEntries(int row)
    {
        // The menu is made without a parent, so the unique_ptr is its sole owner and frees it on
        // return.
        std::unique_ptr<QMenu> menu(page->rowMenu(row, nullptr));
        QStringList entries;
        for (QAction* action : menu->actions())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return entries;
    }
    // Triggers the entry whose text matches exactly. A text that is not in the menu does nothing
    // and raises no failure, so callers have to check the effect.
    void chooseFromMenu(int row, const QString& entry)
    {
        std::unique_ptr<QMenu> menu(page->rowMenu(row, nullptr));
        for (QAction* action : menu->actions()) {
            if (action->text() == entry)
                action->trigger();
        }
    }

    // What each row carries as its item widget (null for none).
    std::vector<QWidget*> rowWidgets() const
    {
        std::vector<QWidget*> widgets;
        for (int row = 0; row < page->list()->count(); ++row)
            widgets.push_back(page->list()->itemWidget(page->list()->item(row)));
        return widgets;
    }

    bool secure = false;
    QPointer<media::TestStreamPlayer> stream; // the latest station's
    std::unique_ptr<RadioPlayer> radio;
    std::unique_ptr<RadioPage> page;
};

TEST_F(RadioPageTest, AddsTypedStationsOnce)
{
    EXPECT_TRUE(page->showsEmptyState());
    // The refused addresses are, in order, an empty one, one without a scheme, one with a scheme
    // other than http or https, and one without a host. addStation is called even though the
    // button is disabled, because the method has to refuse them by itself.
    for (const QString& refused : {QString(), QStringLiteral("radio.example/live"), QStringLiteral("ftp://a.example/x"),
                                   QStringLiteral("http:///x")}) {
        type({}, refused);
        EXPECT_FALSE(page->addButton()->isEnabled()) << refused.toStdString();
        page->addStation();
        EXPECT_EQ(page->urlField()->text(), refused); // left as typed
    }

    // The spaces around the address are dropped before it becomes the station's id, and an empty
    // name is replaced by the host, jazz.example. A name of two spaces is not empty and is kept as
    // typed.
    type({}, QStringLiteral("  http://jazz.example/stream.mp3 "));
    EXPECT_TRUE(page->addButton()->isEnabled());
    page->addStation();
    type(QStringLiteral("  "), QStringLiteral("https://news.example/live.m3u8"));
    // Return in the address field is a second way to add, and has to do the same as addStation.
    emit page->urlField()->returnPressed();
    ASSERT_EQ(radio->stations().size(), 2);
    EXPECT_EQ(radio->stations()[0].id, "http://jazz.example/stream.mp3");
    EXPECT_EQ(names(), QStringList({"jazz.example", "  "}));
    EXPECT_FALSE(page->showsEmptyState());
    EXPECT_TRUE(page->urlField()->text().isEmpty());

    // An import of no files sets the "No new stations" note, which gives the add below something
    // to clear. That add is a duplicate: the count stays at 2, but the fields are still emptied.
    page->importLists({});
    type(QStringLiteral("Again"), QStringLiteral("http://jazz.example/stream.mp3"));
    page->addStation();
    EXPECT_EQ(radio->stations().size(), 2);
    EXPECT_TRUE(page->nameField()->text().isEmpty());
    EXPECT_NE(page->noteLine()->text(), QStringLiteral("No new stations in that file.")); // the note is cleared
}

TEST_F(RadioPageTest, AStationListThatCouldNotBeSavedIsSaidUntilTheNextChangeSavesIt)
{
    // The radio's folder gets a small disk of its own, so the test can fill it up and make station
    // saves fail for want of space.
    test::SmallDisk disk(radio->radioFolder());
    if (!disk.mounted())
        GTEST_SKIP() << "a small disk can't be mounted here";
    type({}, QStringLiteral("http://jazz.example/stream.mp3"));
    page->addStation();
    const QByteArray before = test::readFile(radio->stationsFile());
    // The first save has to have worked, or the later comparison with before would prove nothing.
    ASSERT_FALSE(before.isEmpty());
    EXPECT_TRUE(page->saveProblemText().isEmpty());

    ASSERT_TRUE(disk.fill());
    type(QStringLiteral("Disk Full FM"), QStringLiteral("http://full.example/live.mp3"));
    page->addStation();
    // A failed save keeps the new station in memory and leaves the bytes of the previous file as
    // they were.
    EXPECT_EQ(names(), QStringList({"jazz.example", "Disk Full FM"}));
    EXPECT_EQ(test::readFile(radio->stationsFile()), before);
    const QString problem = page->saveProblemText();
    EXPECT_TRUE(problem.startsWith(QStringLiteral("Couldn't save stations: "))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("No space left on device"))) << problem.toStdString();

    // The next change writes the whole list, the new station included.
    disk.release();
    // Starring the first station is an unrelated change, yet its save also brings the station that
    // failed earlier to disk and clears the problem text.
    chooseFromMenu(0, QStringLiteral("Star"));
    EXPECT_TRUE(page->saveProblemText().isEmpty());
    EXPECT_TRUE(test::readFile(radio->stationsFile()).contains("Disk Full FM"));
}

TEST_F(RadioPageTest, ImportsListsAndSaysHowManyStationsCameIn)
{
    // The byte E9 is é in Latin-1 but is not valid UTF-8 here, so the expected name "Café Jazz"
    // shows that such lists are still decoded. The #EXTINF name belongs to the first address; the
    // second has none and takes the file's base name, Jazz.
    const QString m3u = dir.write(QStringLiteral("lists/Jazz.m3u"),
                                  "#EXTM3U\n#EXTINF:-1,Caf\xE9 Jazz\nhttp://a.example/1\nhttp://a.example/2\n");
    const QString pls = dir.write(QStringLiteral("lists/More.pls"),
                                  "[playlist]\nFile1=http://a.example/2\nFile2=http://b.example/3\nFile3=http://b.example/4\n"
                                  "File4=http://b.example/5\n");
    page->importLists({m3u, pls});
    ASSERT_TRUE(test::waitFor([&] { return !page->isImporting(); }));
    EXPECT_EQ(page->noteLine()->text(), QStringLiteral("Added 5 station(s)."));
    EXPECT_EQ(names(), QStringList({"Café Jazz", "Jazz", "More", "More", "More"}));

    const QString empty = dir.write(QStringLiteral("lists/empty.m3u"), "");
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // The import has to end regardless, and the known, empty, missing and folder entries beside it
    // must add nothing either.
    ASSERT_EQ(mkfifo(dir.file("lists/pipe.m3u").toLocal8Bit().constData(), 0600), 0);
    page->importLists({m3u, empty, dir.file("lists/missing.pls"), dir.file("lists"), dir.file("lists/pipe.m3u")});
    ASSERT_TRUE(test::waitFor([&] { return !page->isImporting(); }));
    EXPECT_EQ(page->noteLine()->text(), QStringLiteral("No new stations in that file."));
    EXPECT_EQ(radio->stations().size(), 5);
}

// A list on a disk that stops answering (a gocryptfs mount under kill -STOP): the window goes
// on, and once the disk answers the stations come in as before, in import order.
TEST_F(RadioPageTest, ImportingFromAStoppedDiskNeverHoldsTheWindow)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    test::GocryptfsMount mount(dir, dir.file(QStringLiteral("cipher")), dir.file(QStringLiteral("Shared")));
    ASSERT_TRUE(mount.mounted());
    const QString stalled = mount.point() + QStringLiteral("/Jazz.m3u");
    {
        // The list is written through the mount while it still answers, and the inner scope closes
        // the file before the disk is stopped.
        QFile list(stalled);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("http://a.example/1\n");
    }
    // This list lies outside the mount and can be read at once, so it would come in first if
    // imports were not kept in order.
    const QString healthy = dir.write(QStringLiteral("lists/More.m3u"), "http://b.example/2\n");
    {
        test::StoppedDiskWatchdog stopped(mount, std::chrono::seconds(30));
        ASSERT_TRUE(stopped.stopped());
        ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(stalled));
        test::MainThreadHeartbeat heartbeat;
        page->importLists({stalled});
        page->importLists({healthy});
        // qWait keeps the event loop running, which gives the healthy list time to arrive. The
        // station list must still be empty, because the earlier import has not finished and holds
        // its place.
        QTest::qWait(500);
        EXPECT_TRUE(page->isImporting());
        EXPECT_TRUE(radio->stations().isEmpty());
        EXPECT_LT(heartbeat.longestGapMs(), 10000);
    }
    ASSERT_TRUE(test::waitFor([&] { return !page->isImporting(); }, 60'000));
    // Jazz comes before More although its disk was the slow one. The note counts the last import
    // alone, so it says 1 and not 2.
    EXPECT_EQ(names(), QStringList({"Jazz", "More"}));
    EXPECT_EQ(page->noteLine()->text(), QStringLiteral("Added 1 station(s)."));
}

// "Import List…" imports what the dialog hands over; a cancelled dialog changes nothing, the
// note included.
TEST_F(RadioPageTest, TheImportButtonTakesTheChosenListsAndACancelChangesNothing)
{
    const QString m3u = dir.write(QStringLiteral("lists/Jazz.m3u"), "http://a.example/1\n");
    QStringList answer; // what the dialog hands over: nothing when cancelled
    RadioPage::Hooks hooks;
    // answer is captured by reference, so each click gets what the test last put there.
    hooks.chooseListFiles = [&](QWidget*) { return answer; };
    RadioPage importing(*radio, harness->player(), std::move(hooks));
    olvex::OlvexButton* button = nullptr;
    for (olvex::OlvexButton* candidate : importing.findChildren<olvex::OlvexButton*>())
        if (candidate->text() == QStringLiteral("Import List…"))
            button = candidate;
    ASSERT_NE(button, nullptr);

    // The resting text depends on the equaliser setting, so it is read from the page and not
    // written out here.
    const QString restingNote = importing.noteLine()->text();
    button->click();
    EXPECT_EQ(importing.noteLine()->text(), restingNote);
    answer = {m3u};
    button->click();
    ASSERT_TRUE(test::waitFor([&] { return !importing.isImporting(); }));
    EXPECT_EQ(importing.noteLine()->text(), QStringLiteral("Added 1 station(s)."));
    // The dialog's empty answer must not be passed on as an import: importLists with no files
    // would replace the note with "No new stations in that file."
    answer = {};
    button->click();
    EXPECT_EQ(importing.noteLine()->text(), QStringLiteral("Added 1 station(s)."));
    EXPECT_EQ(radio->stations().size(), 1);
}

TEST_F(RadioPageTest, TheEqualiserTipShowsOnlyWhileTheEqualiserIsOffAndNoNoteIs)
{
    const QString tip = QStringLiteral("Tip: the Effects workspace's EQ applies to these streams — it's switched off right now.");
    EffectsSettings effects = harness->player().effects();
    effects.eqEnabled = false;
    harness->player().setEffects(effects);
    // The tip fills the note line just while there is no note. The import note below displaces it,
    // and adding a station clears that note, so the tip returns.
    EXPECT_EQ(page->noteLine()->text(), tip);
    page->importLists({});
    EXPECT_EQ(page->noteLine()->text(), QStringLiteral("No new stations in that file."));
    type({}, QStringLiteral("http://a.example/1"));
    page->addStation();
    EXPECT_EQ(page->noteLine()->text(), tip);
    // With the equaliser on and no note left, the line has nothing to show.
    effects.eqEnabled = true;
    harness->player().setEffects(effects);
    EXPECT_TRUE(page->noteLine()->text().isEmpty());
}

TEST_F(RadioPageTest, RowsStartPauseAndResumeTheirStations)
{
    // The second address ends in .m3u8, which marks its row as a live playlist. Until a station is
    // started, its subtitle is the host.
    radio->addStations({RadioStation::make("http://a.example/1", "One"), RadioStation::make("http://b.example/2.m3u8", "Two")});
    EXPECT_EQ(page->rowLooks()[1].subtitle, "b.example");
    EXPECT_TRUE(page->rowLooks()[1].isLivePlaylist);

    // Activating a row that is not current starts its station; on the current row it pauses or
    // resumes. The bars already move while the stream is connecting.
    page->activateRow(0);
    EXPECT_EQ(radio->station()->name, "One");
    EXPECT_TRUE(page->rowLooks()[0].isCurrent);
    EXPECT_TRUE(page->rowLooks()[0].barsMoving);
    EXPECT_EQ(page->rowLooks()[0].subtitle, "Connecting…");
    EXPECT_FALSE(page->rowLooks()[1].isCurrent);

    page->activateRow(0);
    EXPECT_FALSE(radio->isPlaying());
    EXPECT_EQ(page->rowLooks()[0].subtitle, "Paused");
    page->activateRow(0);
    EXPECT_TRUE(radio->isPlaying());

    radio->stop(); // as when music starts: the station stays current without a stream
    // After stop there is no stream to resume, so the row has to start its station afresh, and the
    // status is back at "Connecting…".
    page->activateRow(0);
    EXPECT_TRUE(radio->isPlaying());
    EXPECT_EQ(radio->status(), "Connecting…");

    page->activateRow(1);
    EXPECT_EQ(radio->station()->name, "Two");
}

TEST_F(RadioPageTest, OnlyTheCurrentRowCarriesThePlayingBarsAndTheyMoveWhileItPlays)
{
    const RadioStation one = RadioStation::make("http://a.example/1", "One");
    const RadioStation two = RadioStation::make("http://b.example/2", "Two");
    const RadioStation three = RadioStation::make("http://c.example/3", "Three");
    radio->addStations({one, two, three});
    EXPECT_FALSE(page->playingBars());
    EXPECT_EQ(rowWidgets(), (std::vector<QWidget*>{nullptr, nullptr, nullptr}));

    page->activateRow(1);
    // The pointer is kept to show that pausing, resuming and a new stream title reuse this widget
    // and do not build another.
    PlayingBars* bars = page->playingBars();
    ASSERT_TRUE(bars);
    EXPECT_EQ(rowWidgets(), (std::vector<QWidget*>{nullptr, bars, nullptr}));
    EXPECT_TRUE(bars->isAnimating());
    page->activateRow(1);
    EXPECT_FALSE(bars->isAnimating());
    page->activateRow(1);
    EXPECT_TRUE(bars->isAnimating());
    stream->announceTitle(QStringLiteral("Song"));
    EXPECT_EQ(page->playingBars(), bars);

    // A finished stream leaves its row current with still bars; a click starts it again.
    stream->reachEnd();
    // The end of the stream takes the player away but not the current station, so the row keeps
    // the same bars, now still.
    EXPECT_EQ(page->playingBars(), bars);
    EXPECT_FALSE(bars->isAnimating());
    page->activateRow(1);
    EXPECT_TRUE(radio->isPlaying());
    EXPECT_TRUE(bars->isAnimating());

    // The bars follow their station when a row above goes, and the current station.
    radio->removeStation(one.id);
    // The bars are fetched from the page again from here on, because removing a row or changing
    // station may replace the widget and leave the old pointer dangling. Station Two has moved
    // from row 1 to row 0.
    ASSERT_TRUE(page->playingBars());
    EXPECT_EQ(rowWidgets(), (std::vector<QWidget*>{page->playingBars(), nullptr}));
    page->activateRow(1);
    ASSERT_TRUE(page->playingBars());
    EXPECT_EQ(rowWidgets(), (std::vector<QWidget*>{nullptr, page->playingBars()}));
    // Removing the current station leaves no current row, so the one remaining row carries no
    // bars.
    radio->removeStation(three.id);
    EXPECT_FALSE(page->playingBars());
    EXPECT_EQ(rowWidgets(), (std::vector<QWidget*>{nullptr}));
}

TEST_F(RadioPageTest, TheRowMenuStarsCopiesAndRemoves)
{
    radio->addStations({RadioStation::make("http://a.example/1", "One"), RadioStation::make("http://b.example/2", "Two")});
    EXPECT_EQ(menuEntries(0), QStringList({"Star", "Copy Stream URL", "-", "Remove Station"}));
    chooseFromMenu(0, "Star");
    EXPECT_TRUE(page->rowLooks()[0].isFavourite);
    EXPECT_EQ(menuEntries(0).first(), "Remove Star");
    chooseFromMenu(0, "Remove Star");
    EXPECT_FALSE(radio->stations()[0].isFavourite);
    // Starring and unstarring must not reorder the list.
    EXPECT_EQ(names(), QStringList({"One", "Two"}));

    // A known text goes in first, so that a leftover clipboard cannot make the check below pass.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    chooseFromMenu(1, "Copy Stream URL");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("http://b.example/2"));

    // The station is made current first, to show that removing it also clears the radio's current
    // station.
    page->activateRow(1);
    chooseFromMenu(1, "Remove Station");
    EXPECT_EQ(names(), QStringList({"One"}));
    EXPECT_FALSE(radio->station());
}

TEST_F(RadioPageTest, TheBannerFollowsSecureMode)
{
    // A child widget counts as visible in Qt only when its parents are shown, so without this the
    // banner check after the switch could never succeed.
    page->show();
    EXPECT_FALSE(page->banner()->isVisible());
    secure = true;
    // Changing the flag does not notify the page; the reload is what makes it look again. The list
    // loaded for Secure Mode is empty here.
    radio->reloadStations(true);
    EXPECT_TRUE(page->banner()->isVisible());
    EXPECT_TRUE(page->showsEmptyState());
}

} // namespace
} // namespace varnel
