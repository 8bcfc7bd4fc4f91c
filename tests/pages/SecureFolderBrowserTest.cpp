// The Folders page's secure browser: the listing of one private folder, the view modes with
// their path bar, and what its tiles and rows do.
#include "PagesTestSupport.h"
#include "pages/FoldersPage.h"
#include "pages/FoldersViewState.h"
#include "pages/RowPictures.h"
#include "pages/SecureListing.h"
#include "pages/SecureViewBar.h"
#include "secure/SecureBreadcrumb.h"
#include "secure/SecureDetailTable.h"
#include "secure/SecureIconGrid.h"
#include "secure/SecureThumbs.h"
#include "sharedui/OlvexFormat.h"
#include "support/StoppedDiskWatchdog.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>

using namespace varnel;
using namespace varnel::test;

namespace {

// Exercises the secure folder browser at two levels. The first tests call SecureListing directly
// over temporary folders, with roots built by FoldersPage::secureTreeRoots, and compare the result
// as plain strings. The fixture's tests drive a shown FoldersPage with mouse clicks and read back
// its path, its row counts and a log that the video and document callbacks fill. Folder reads and
// row checks run off the main thread, so a test sets a path, waits for the read and only then
// clicks a row. Secure Mode is entered in SetUp, before a page is made.
void writeFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Makes a real one-page PDF. The painter is declared after the writer, so it is destroyed first
// and ends the document while the writer still exists.
void writePdf(const QString& path)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.drawText(100, 100, QStringLiteral("Private"));
}

// Flattens a listing in the fixed order folders, tracks, documents, so that one comparison checks
// content, titles and order together. A folder with a count reads "Known (1)"; one without a count
// shows its bare name, as "new folder" does.
QStringList names(const SecureListing& listing)
{
    QStringList shown;
    for (const SecureFolderEntry& folder : listing.folders)
        shown << folder.name + (folder.count ? QStringLiteral(" (%1)").arg(*folder.count) : QString());
    for (const Track& track : listing.tracks)
        shown << QFileInfo(track.id).fileName() + " = " + track.title;
    for (const QString& document : listing.documents)
        shown << QFileInfo(document).fileName();
    return shown;
}

TEST(SecureListing, ListsFoldersMediaAndDocumentsInFinderOrder)
{
    TempDir root;
    QDir(root.path()).mkpath("Known/Deeper");
    QDir(root.path()).mkpath("new folder");
    for (const char* name : {"b.mp3", "A.mkv", "Scan.PDF", "notes.txt", ".hidden.mp3", "track 10.ogg", "track 9.ogg"})
        writeFile(root.file(name));
    // x.mp3 is never written to disk, so the 1 in "Known (1)" can only come from this list of
    // private tracks and not from reading the folder.
    const QList<Track> privateTracks{makeTrack(root.file("b.mp3"), "Bee"), makeTrack(root.file("Known/Deeper/x.mp3"), "X")};
    const QList<FolderNode> roots = FoldersPage::secureTreeRoots({root.path()}, privateTracks);

    // Without a path the listing is the top level: each root is a folder, counted with the private
    // tracks at any depth below it. Here b.mp3 and Known/Deeper/x.mp3 make 2.
    const SecureListing top = SecureListing::of(roots, std::nullopt, privateTracks);
    EXPECT_EQ(names(top), QStringList{QFileInfo(root.path()).fileName() + " (2)"});

    const SecureListing folder = SecureListing::of(roots, root.path(), privateTracks);
    // Numbers inside names compare by value: track 9 comes before track 10, where plain text order
    // would put "10" first. Scan.PDF shows that the extension's case does not matter.
    EXPECT_EQ(names(folder), (QStringList{"Known (1)", "new folder", "A.mkv = A", "b.mp3 = Bee", "track 9.ogg = track 9",
                                          "track 10.ogg = track 10", "Scan.PDF"}))
        << "Secure Mode's track when it has one; hidden and other files left out";
    EXPECT_EQ(folder.tracks[0].artist, "Unknown Artist");
    // The four tracks split by kind: b.mp3 and the two .ogg files are audio, A.mkv is the one
    // video.
    EXPECT_EQ(folder.audioTracks().size(), 3);
    ASSERT_EQ(folder.videoTracks().size(), 1);
    EXPECT_EQ(folder.videoTracks()[0].id, root.file("A.mkv"));

    // The missing folder still lies below a root, so the answer is an empty listing and not the
    // list of roots that a path outside them gets.
    EXPECT_TRUE(SecureListing::of(roots, root.file("gone"), privateTracks).isEmpty()) << "an unreadable folder lists nothing";
}

// Links are followed only while they stay inside the roots: a folder, song or PDF linked in
// from elsewhere is neither listed nor browsed.
TEST(SecureListing, LinksThatLeadOutOfTheRootsAreLeftOut)
{
    TempDir root;
    TempDir outside;
    QDir(root.path()).mkpath("inner");
    writeFile(root.file("inner/song.mp3"));
    QDir(outside.path()).mkpath("Secret");
    writeFile(outside.file("secret.mp3"));
    writePdf(outside.file("doc.pdf"));
    // The next three links lead out of the root, one for each kind of entry: folder, song and PDF.
    ASSERT_TRUE(QFile::link(outside.path(), root.file("Away")));
    ASSERT_TRUE(QFile::link(outside.file("secret.mp3"), root.file("away.mp3")));
    ASSERT_TRUE(QFile::link(outside.file("doc.pdf"), root.file("away.pdf")));
    // These two links stay inside the root, so they must be listed, under the link's own name and
    // not the target's.
    ASSERT_TRUE(QFile::link(root.file("inner"), root.file("Inner link")));
    ASSERT_TRUE(QFile::link(root.file("inner/song.mp3"), root.file("linked song.mp3")));
    // Nothing exists at this link's target, so it cannot be shown to end inside the root and
    // counts as outside, although the target's path is spelled below it.
    ASSERT_TRUE(QFile::link(root.file("nothing.mp3"), root.file("dangling.mp3")));
    const QList<FolderNode> roots = FoldersPage::secureTreeRoots({root.path()}, {});

    EXPECT_EQ(names(SecureListing::of(roots, root.path(), {})), (QStringList{"inner", "Inner link", "linked song.mp3 = linked song"}));
    // The count is 0 because no private tracks are passed in, although inner/song.mp3 is on disk.
    EXPECT_EQ(names(SecureListing::of(roots, root.file("Away"), {})), QStringList{QFileInfo(root.path()).fileName() + " (0)"})
        << "a folder that leads out lists the roots";

    struct Case {
        QString path;
        bool within;
    };
    // What decides is where a path leads, not how it is spelled: Away/Secret begins with the
    // root's path but ends in the other folder. The last two rows cover climbing out with ".." and
    // a sibling name that merely starts with the same characters as the root.
    const Case cases[] = {
        {root.path(), true},
        {root.file("inner/song.mp3"), true},
        {root.file("Inner link"), true},
        {root.file("gone"), true}, // lists nothing
        {root.file("Away"), false},
        {root.file("Away/Secret"), false},
        {root.file("away.mp3"), false},
        {root.file("dangling.mp3"), false},
        {outside.file("secret.mp3"), false},
        {root.path() + "/../" + QFileInfo(outside.path()).fileName(), false},
        {root.path() + "x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecureListing::isWithinRoots(roots, c.path), c.within) << c.path.toStdString();

    // A root reached through a link of its own resolves like its target.
    TempDir links;
    ASSERT_TRUE(QFile::link(root.path(), links.file("Private")));
    const QList<FolderNode> linkedRoots = FoldersPage::secureTreeRoots({links.file("Private")}, {});
    EXPECT_TRUE(SecureListing::isWithinRoots(linkedRoots, links.file("Private/inner")));
    // Two links are followed here: Private leads to the root, then Away leads out of it again.
    EXPECT_FALSE(SecureListing::isWithinRoots(linkedRoots, links.file("Private/Away")));
}

// The page receives pointers to these members and callbacks that capture the fixture, so a page
// must be gone before the fixture is. The tests ensure this by holding it in a local variable.
class SecureFolderBrowserTest : public ::testing::Test {
protected:
    // Leaves five entries directly in the root: the folders Papers and Empty, two songs and Night
    // Walk.mp4. The expected counts of 5 in the tests rest on this, so an entry added here changes
    // them. The PDF lies one level down, in Papers.
    void SetUp() override
    {
        ASSERT_TRUE(pagesMedia().made);
        QDir(root.path()).mkpath("Papers");
        QDir(root.path()).mkpath("Empty");
        for (int index : {0, 1})
            QFile::copy(pagesMedia().songs[index], root.file(QFileInfo(pagesMedia().songs[index]).fileName()));
        QFile::copy(pagesMedia().videos[1], root.file("Night Walk.mp4"));
        writePdf(root.file("Papers/Report.final.pdf"));
        shell.secure.enter();
    }

    std::unique_ptr<FoldersPage> makePage()
    {
        FoldersPage::Services services;
        services.library = &shell.library;
        services.player = shell.player.get();
        services.secure = &shell.secure;
        services.viewState = &viewState;
        // Answers with the list as it is at the moment of the call, so a test can change
        // secureRoots after the page is made and have the next refresh see it.
        services.secureRoots = [this] { return secureRoots; };
        services.ffmpegFound = [] { return true; };
        services.pictures = &pictures;
        services.thumbs = &thumbs;
        // Records the file and the queue's length instead of playing, so an empty log proves that
        // no video or document was opened.
        services.hooks.playVideo = [this](const Track& track, const QList<Track>& queue) {
            log << QStringLiteral("video %1 of %2").arg(QFileInfo(track.id).fileName()).arg(queue.size());
        };
        services.openDocument = [this](const QString& path) { log << "document " + QFileInfo(path).fileName(); };
        auto page = std::make_unique<FoldersPage>(std::move(services));
        page->resize(820, 560);
        // The page has to be shown: isVisible() stays false for children of a hidden page, and the
        // clicks need laid-out rows.
        page->show();
        return page;
    }

    // The browsed folder is read, and a row acted on is checked, off the main thread.
    static void waitForReads(const FoldersPage& page)
    {
        // Waiting here keeps the event loop running, so that a finished read can reach the page. A
        // failed assertion leaves only this helper, not the calling test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isSecureBrowserReading(); }));
    }

    // Selects the table's row of `name` and double-clicks it.
    static void doubleClickRow(FoldersPage& page, const QString& name)
    {
        SecureDetailTable* table = page.secureDetailTable();
        // The search covers every cell of the table, so the name must match exactly one of them in
        // full.
        const QList<QTableWidgetItem*> found = table->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        // Scrolling comes before measuring, because the item's rectangle is in viewport
        // coordinates and changes with the scroll position.
        table->scrollToItem(found[0]);
        const QPoint centre = table->visualItemRect(found[0]).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, centre);
    }

    ShellHarness shell;
    FoldersViewState viewState;
    // Answers each request at once with a null image, so the tests start no artwork or thumbnail
    // work.
    RowPictures::Sources noSources()
    {
        RowPictures::Sources sources;
        sources.artwork = [](const Track&, QObject*, std::function<void(const QImage&)> answer) { answer(QImage()); };
        sources.thumbnail = [](const QString&, std::function<void(const QImage&)> answer) {
            answer(QImage());
            return quint64(1);
        };
        sources.cancelThumbnail = [](quint64) {};
        return sources;
    }
    RowPictures pictures{noSources()};
    SecureThumbs thumbs{[](const QString&) { return QImage(); }, [](const QString&) { return QImage(); }};
    TempDir root;
    // Initialised from root, which therefore has to be declared before it.
    QStringList secureRoots{root.path()};
    QStringList log;
};

TEST_F(SecureFolderBrowserTest, DetailsWalkIntoFoldersAndActOnRows)
{
    auto page = makePage();
    EXPECT_EQ(page->shownContent(), "tree") << "the tree first";
    EXPECT_TRUE(page->secureViewBar()->isVisible());
    EXPECT_FALSE(page->secureViewBar()->breadcrumb()->isVisible());

    page->setSecureViewMode(SecureViewMode::details);
    EXPECT_EQ(page->shownContent(), "secure-details");
    EXPECT_TRUE(page->secureViewBar()->breadcrumb()->isVisible());
    EXPECT_EQ(page->secureViewBar()->breadcrumb()->titles(), QStringList{"Secure"});
    const QString rootName = QFileInfo(root.path()).fileName();
    doubleClickRow(*page, rootName);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->securePath() == root.path(); }));
    waitForReads(*page);
    EXPECT_EQ(page->secureViewBar()->breadcrumb()->titles(), (QStringList{"Secure", rootName}));
    EXPECT_EQ(page->secureDetailTable()->rowCount(), 5) << "two folders, two songs, one video";

    doubleClickRow(*page, "song2.mp3");
    // The row is checked off the main thread before it plays, so the track appears some time after
    // the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.player->currentTrack().has_value(); }));
    EXPECT_EQ(shell.player->currentTrack()->id, root.file("song2.mp3"));
    EXPECT_EQ(shell.player->queue().count(), 2) << "the folder's music only";

    doubleClickRow(*page, "Night Walk.mp4");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.isEmpty(); }));
    // The queue holds the folder's videos only, which is one; the two songs are not in it.
    EXPECT_EQ(log, QStringList{"video Night Walk.mp4 of 1"});

    doubleClickRow(*page, "Papers");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->securePath() == root.file("Papers"); }));
    waitForReads(*page);
    doubleClickRow(*page, "Report.final.pdf");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 2; }));
    EXPECT_EQ(log.last(), "document Report.final.pdf");

    // The crumb of the top level goes back to the roots.
    const QList<QPushButton*> crumbs = page->secureViewBar()->breadcrumb()->findChildren<QPushButton*>();
    // Three levels are shown by now: Secure, the root and Papers.
    ASSERT_EQ(crumbs.size(), 3);
    QTest::mouseClick(crumbs.first(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->securePath().has_value(); }));
    EXPECT_EQ(page->secureDetailTable()->rowCount(), 1);
}

TEST_F(SecureFolderBrowserTest, AnActionStillQueuedWhenSecureModeClosesOpensNothing)
{
    auto page = makePage();
    page->setSecureViewMode(SecureViewMode::details);
    page->setSecurePath(root.path());
    waitForReads(*page);
    doubleClickRow(*page, "Night Walk.mp4");
    // No turn of the event loop lies between the double click and this exit, so the action is
    // still waiting when Secure Mode ends.
    shell.secure.exit();
    // The double click's action runs on the next turn of the event loop, after the close.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(SecureFolderBrowserTest, IconsShowTheFolderAndAnEmptyFolderSaysSo)
{
    auto page = makePage();
    const QList<QToolButton*> modes = page->secureViewBar()->findChildren<QToolButton*>();
    ASSERT_EQ(modes.size(), 3);
    EXPECT_EQ(modes[1]->toolTip(), "Icon view");
    QTest::mouseClick(modes[1], Qt::LeftButton);
    EXPECT_EQ(page->secureViewMode(), SecureViewMode::icons);
    EXPECT_EQ(page->shownContent(), "secure-icons");

    SecureIconGrid* grid = page->secureIconGrid();
    ASSERT_EQ(grid->count(), 1);
    // A tile opens on a single click, while a table row takes a double click.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->securePath() == root.path(); }));
    waitForReads(*page);
    EXPECT_EQ(grid->count(), 5);

    page->setSecurePath(root.file("Empty"));
    waitForReads(*page);
    EXPECT_EQ(page->shownContent(), "secure-empty");

    // Leaving Secure Mode shows the normal world and keeps no private name in the views.
    shell.secure.exit();
    EXPECT_EQ(page->shownContent(), "empty");
    EXPECT_FALSE(page->secureViewBar()->isVisible());
    EXPECT_EQ(grid->count(), 0);
    EXPECT_EQ(page->secureDetailTable()->rowCount(), 0);
    // The mode stays for the next entry, as long as the page lives; the folder goes back to the roots.
    shell.secure.enter();
    EXPECT_EQ(page->shownContent(), "secure-icons");
    EXPECT_FALSE(page->securePath().has_value());
    EXPECT_EQ(grid->count(), 1);
}

TEST_F(SecureFolderBrowserTest, AFolderWhoseRootWasRemovedGoesBackToTheRoots)
{
    TempDir other;
    QDir(other.path()).mkpath("Deep");
    secureRoots << other.path();
    auto page = makePage();
    page->setSecureViewMode(SecureViewMode::details);
    page->setSecurePath(other.file("Deep"));
    waitForReads(*page);
    // The crumbs are Secure, the second root and Deep.
    EXPECT_EQ(page->secureViewBar()->breadcrumb()->titles().size(), 3);

    secureRoots.removeLast();
    page->setSecureViewMode(SecureViewMode::details); // any refresh of the page
    waitForReads(*page);
    EXPECT_FALSE(page->securePath().has_value());
    EXPECT_EQ(page->secureViewBar()->breadcrumb()->titles(), QStringList{"Secure"});
    EXPECT_EQ(page->secureDetailTable()->rowCount(), 1);
}

TEST_F(SecureFolderBrowserTest, AListedFileSwappedForALinkOutOfTheRootsIsNotOpened)
{
    TempDir outside;
    writePdf(outside.file("elsewhere.pdf"));
    // A real video, so that an empty log cannot be put down to a file that would not play.
    QFile::copy(pagesMedia().videos[0], outside.file("elsewhere.mp4"));
    auto page = makePage();
    page->setSecureViewMode(SecureViewMode::details);
    page->setSecurePath(root.file("Papers"));
    waitForReads(*page);
    ASSERT_EQ(page->secureDetailTable()->rowCount(), 1);

    // Between the listing and the double click, the document becomes a link to another file.
    ASSERT_TRUE(QFile::remove(root.file("Papers/Report.final.pdf")));
    ASSERT_TRUE(QFile::link(outside.file("elsewhere.pdf"), root.file("Papers/Report.final.pdf")));
    doubleClickRow(*page, "Report.final.pdf");
    page->setSecurePath(root.path());
    waitForReads(*page);
    ASSERT_TRUE(QFile::remove(root.file("Night Walk.mp4")));
    ASSERT_TRUE(QFile::link(outside.file("elsewhere.mp4"), root.file("Night Walk.mp4")));
    doubleClickRow(*page, "Night Walk.mp4");
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // This wait also covers the check of the row acted on, so an opening that was going to happen
    // would be in the log by now.
    waitForReads(*page);
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
}

// A private folder on a disk that stops answering: opening it in the browser, and playing a row
// of it, never hold the window; the folder shows, with its files' sizes, once the disk answers,
// and the top level stays reachable meanwhile.
TEST_F(SecureFolderBrowserTest, AFolderOnAStoppedDiskShowsOnceItAnswersAndNeverHoldsTheWindow)
{
    if (!fuseWorks())
        GTEST_SKIP() << "gocryptfs or FUSE is missing";
    TempDir temp;
    GocryptfsMount disk(temp, temp.file("cipher"), temp.file("Share"));
    ASSERT_TRUE(disk.mounted());
    const QString folder = disk.point() + "/Private";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString song = folder + "/" + QFileInfo(pagesMedia().songs[0]).fileName();
    ASSERT_TRUE(QFile::copy(pagesMedia().songs[0], song));
    // Read before the disk stops, because asking for the size afterwards would block this thread.
    const QString size = olvex::OlvexFormat::bytes(QFileInfo(song).size());
    secureRoots = {folder};
    auto page = makePage();
    page->setSecureViewMode(SecureViewMode::details);
    ASSERT_EQ(page->secureDetailTable()->rowCount(), 1);
    ASSERT_TRUE(disk.stop());
    std::optional<test::ResumeAfter> rescue(std::in_place, disk.pid());
    // Measures the longest time the main thread went without a turn. The limit of 3000 ms is
    // checked after each step that could have blocked it.
    MainThreadHeartbeat heartbeat;
    page->setSecurePath(folder);
    EXPECT_TRUE(page->isSecureBrowserReading()) << "the listing of a stopped disk answered";
    // The top level needs no disk: it shows at once, while the folder's read is still stuck.
    page->setSecurePath(std::nullopt);
    EXPECT_EQ(page->secureDetailTable()->rowCount(), 1);
    page->setSecurePath(folder);
    EXPECT_LT(heartbeat.longestGapMs(), 3000);

    ASSERT_TRUE(disk.resume());
    // The disk has been resumed by hand, so the rescue for this stop is dropped; the second stop
    // below sets up its own.
    rescue.reset();
    waitForReads(*page);
    EXPECT_LT(heartbeat.longestGapMs(), 3000);
    ASSERT_EQ(page->secureDetailTable()->rowCount(), 1);
    EXPECT_EQ(page->secureDetailTable()->item(0, 3)->text(), size) << "the size read with the listing";

    // A row acted on is checked off the main thread too, and acts once the disk answers.
    ASSERT_TRUE(disk.stop());
    rescue.emplace(disk.pid());
    heartbeat.reset();
    doubleClickRow(*page, QFileInfo(song).fileName());
    EXPECT_LT(heartbeat.longestGapMs(), 3000);
    ASSERT_TRUE(disk.resume());
    // Allows 60 seconds instead of the default five, as the check must first get its answer from
    // the resumed disk.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.player->currentTrack().has_value(); }, 60000));
    EXPECT_EQ(shell.player->currentTrack()->id, song);
    EXPECT_LT(heartbeat.longestGapMs(), 3000);
    // The player belongs to the fixture and outlives the local mount, so it is stopped before the
    // disk holding its song goes away.
    shell.player->stop();
}

} // namespace
