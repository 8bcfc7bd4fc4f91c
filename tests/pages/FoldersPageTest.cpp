/*
 * Tests the folder tree page, the library folder bar and the small bars that mark the playing row,
 * by showing real widgets and reading back what they say. The page tests wire a FoldersPage to a
 * ShellHarness through its Services struct, change the library, player or secure state, and check
 * the page afterwards. Scans and drops finish later than the call that starts them, so a test
 * waits for isScanning() or isReadingDrop() to turn false before it judges the result. The folder
 * bar tests hand in pickers, confirmations and hooks as lambdas that read locals by reference, so
 * a test changes an answer by assigning to a variable between two calls.
 */
#include "PagesTestSupport.h"
#include "pages/FolderTreeModel.h"
#include "pages/FoldersPage.h"
#include "pages/FoldersViewState.h"
#include "pages/LibraryFolderBar.h"
#include "pages/LibraryPageHooks.h"
#include "pages/PlayingBars.h"
#include "pages/RowPictures.h"
#include "secure/SecureHiddenNotice.h"
#include "sharedui/OlvexTheme.h"
#include "support/FileDialogTraces.h"
#include "support/StoppedDiskWatchdog.h"
#include "support/StoppedMount.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// Both sources answer at once with a null image, so no picture work runs behind a test. The
// thumbnail request has been answered before its id, the fixed 1, is returned; cancelling
// therefore has nothing left to stop.
RowPictures::Sources noPictures()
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

// The page gets raw pointers to the members below. A test holds the page in a local unique_ptr,
// which is destroyed before the fixture's members, so the pointers stay valid for the page's whole
// life.
class FoldersPageTest : public ::testing::Test {
protected:
    // The list of secure roots is captured by value and gives the same answer for as long as the
    // page lives. With the default empty list a page in Secure Mode has no private tree and shows
    // the hidden notice instead.
    std::unique_ptr<FoldersPage> makePage(QStringList secureRoots = {})
    {
        FoldersPage::Services services;
        services.library = &shell.library;
        services.player = shell.player.get();
        services.secure = &shell.secure;
        services.viewState = &viewState;
        services.secureRoots = [secureRoots] { return secureRoots; };
        services.ffmpegFound = [] { return true; };
        services.pictures = &pictures;
        // A video start is logged as one string of file name and queue size, so a single
        // comparison checks both the chosen file and which files went with it.
        services.hooks.playVideo = [this](const Track& track, const QList<Track>& queue) {
            videos << QStringLiteral("%1 of %2").arg(QFileInfo(track.id).fileName()).arg(queue.size());
        };
        auto page = std::make_unique<FoldersPage>(std::move(services));
        // The click test aims at the centre of a row's rectangle in the view, so the page needs a
        // size and a layout before it is handed out.
        page->resize(820, 560);
        page->show();
        return page;
    }

    ShellHarness shell;
    FoldersViewState viewState;
    RowPictures pictures{noPictures()};
    QStringList videos;
};

// What decides the content is whether a watched folder holds media, not whether a folder is
// watched: the page stays on "empty" after the first folder and turns to "tree" with the second.
TEST_F(FoldersPageTest, ShowsTheEmptyStateUntilAWatchedFolderHoldsMedia)
{
    TempDir emptyFolder;
    auto page = makePage();
    EXPECT_EQ(page->shownContent(), "empty");
    shell.library.addFolders({emptyFolder.path()});
    // The page also reads "empty" before the scan, so the next check says something only once the
    // scan is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.library.isScanning(); }, 60'000));
    EXPECT_EQ(page->shownContent(), "empty") << "a watched folder without media has no node";
    ASSERT_TRUE(pagesMedia().made);
    ASSERT_TRUE(scanInto(shell.library, 10));
    EXPECT_EQ(page->shownContent(), "tree");
    // The first showing of the tree opens its roots.
    EXPECT_TRUE(viewState.isExpanded(QDir::cleanPath(pagesMedia().dir.path())));
    // One row for the root, 8 songs and 2 videos: 1 + 8 + 2 = 11. A closed root would give 1, so
    // the count also shows that the root is open.
    EXPECT_EQ(page->treeModel().rowCount(), 11);
}

// A click on a track plays it with the folder's files of the same kind as its queue: songs go to
// the player, videos to the playVideo hook. A click on a folder row opens or closes it.
TEST_F(FoldersPageTest, ClicksPlayTheFolderAndOpenAndCloseIt)
{
    ASSERT_TRUE(pagesMedia().made);
    ASSERT_TRUE(scanInto(shell.library, 10));
    auto page = makePage();
    FolderTreeModel& model = page->treeModel();
    const int songRow = model.rowOf(pagesMedia().songs[2]);
    // Row 0 is the folder itself, so a track that was found must lie below it.
    ASSERT_GT(songRow, 0);
    // Assistive tools read a track row as what its click does; a folder row by its name.
    EXPECT_EQ(model.index(songRow).data(Qt::AccessibleTextRole).toString(), "Play song3.mp3");
    EXPECT_EQ(model.index(songRow).data(Qt::DisplayRole).toString(), "song3.mp3");
    EXPECT_EQ(model.index(0).data(Qt::AccessibleTextRole).toString(), QFileInfo(pagesMedia().dir.path()).fileName());
    const QRect rect = page->treeView()->visualRect(model.index(songRow));
    // visualRect answers in the viewport's coordinates, so the click has to be sent to the
    // viewport and not to the view around it.
    QTest::mouseClick(page->treeView()->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(shell.player->currentTrack());
    EXPECT_EQ(shell.player->currentTrack()->id, pagesMedia().songs[2]);
    EXPECT_EQ(shell.player->queue().count(), 8) << "the folder's music only";
    // The video goes to the hook and the player keeps its song, which is why the bars are still
    // expected on the song's row below.
    page->activateRow(model.rowOf(pagesMedia().videos[1]));
    EXPECT_EQ(videos, QStringList{"Night Walk.mp4 of 2"});
    // The current track's row carries the bars.
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->playingBars()->isVisibleTo(page.get()));
    // Activating the open root closes it, and 11 rows become 1. The song is still current, but its
    // row is gone, so the bars must be hidden with it.
    page->activateRow(0);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_FALSE(page->playingBars()->isVisibleTo(page.get()));
}

// The rule is checked twice: on the static droppedFolders with a table of drops, then through
// handleDrop and a real drop event, where the library's watched folders are the result.
TEST_F(FoldersPageTest, DropsWatchFoldersButNeverFilesOrLinks)
{
    TempDir drop;
    QDir(drop.path()).mkdir("Albums");
    QDir(drop.path()).mkdir("More");
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(drop.file("loose.mp3")).open(QIODevice::WriteOnly);
    // The link leads to a real folder. A plain "is it a folder" question follows links and would
    // say yes, so the link has to be recognised as one before that.
    QFile::link(drop.file("Albums"), drop.file("Linked"));
    const QUrl albums = QUrl::fromLocalFile(drop.file("Albums"));
    const QUrl more = QUrl::fromLocalFile(drop.file("More"));
    const QUrl loose = QUrl::fromLocalFile(drop.file("loose.mp3"));
    const QUrl linked = QUrl::fromLocalFile(drop.file("Linked"));
    struct Case {
        QList<QUrl> urls;
        QStringList folders;
    };
    // Each entry pairs the dropped URLs with the folders expected from them, in the order of the
    // drop. The first drops three items and keeps two; a lone file, a link, a web address and a
    // missing path give an empty list.
    const Case cases[] = {
        {{albums, loose, more}, {drop.file("Albums"), drop.file("More")}},
        {{loose}, {}},
        {{linked}, {}},
        {{QUrl("https://example.com/folder")}, {}},
        {{QUrl::fromLocalFile(drop.file("missing"))}, {}},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(FoldersPage::droppedFolders(entry.urls), entry.folders) << entry.urls.first().toString().toStdString();

    // Local files are taken at once and told apart on a worker; only folders are watched.
    auto page = makePage();
    // The returned bool says whether the drop was taken, not whether a folder was added: the web
    // address is refused, while the loose file is taken and then adds nothing.
    EXPECT_FALSE(page->handleDrop({QUrl("https://example.com/folder")}));
    EXPECT_TRUE(page->handleDrop({loose}));
    ASSERT_TRUE(waitFor([&] { return !page->isReadingDrop(); }));
    EXPECT_TRUE(shell.library.watchedFolders().isEmpty());
    EXPECT_TRUE(page->handleDrop({albums, loose, more}));
    ASSERT_TRUE(waitFor([&] { return !page->isReadingDrop(); }));
    EXPECT_EQ(shell.library.watchedFolders(), (QStringList{drop.file("Albums"), drop.file("More")}));
    // A real drop event of a link adds nothing.
    QMimeData data;
    data.setUrls({linked});
    // A QDropEvent keeps a pointer to its mime data, so the data is declared first and outlives
    // the event. sendEvent delivers it before returning, which lets the wait below start at once.
    QDropEvent event(QPointF(20, 200), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(page.get(), &event);
    ASSERT_TRUE(waitFor([&] { return !page->isReadingDrop(); }));
    EXPECT_EQ(shell.library.watchedFolders(), (QStringList{drop.file("Albums"), drop.file("More")}));
}

// Folders dropped from a disk that stops answering (a gocryptfs mount under kill -STOP): the
// window goes on, and once the disk answers the folders are watched as before.
TEST_F(FoldersPageTest, ADropFromAStoppedDiskNeverHoldsTheWindow)
{
    if (!fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    TempDir dir;
    GocryptfsMount mount(dir, dir.file("cipher"), dir.file("Shared"));
    ASSERT_TRUE(mount.mounted());
    ASSERT_TRUE(QDir(mount.point()).mkpath("Albums"));
    ASSERT_TRUE(QFile::link(mount.point() + "/Albums", mount.point() + "/Linked"));
    QFile(mount.point() + "/loose.mp3").open(QIODevice::WriteOnly);
    // The page is built while the disk still answers, so the stopped phase below concerns the drop
    // alone.
    auto page = makePage();
    {
        // The scope bounds the time the disk stands still. Inside it the drop must stay unread;
        // the wait after it can succeed because the disk answers again.
        StoppedDiskWatchdog stopped(mount, std::chrono::seconds(30));
        ASSERT_TRUE(stopped.stopped());
        // The drop is made once access to the folder is known to hang. Earlier, a quick answer
        // could finish the reading and the checks below would say nothing about a stopped disk.
        ASSERT_TRUE(StoppedDiskWatchdog::waitUntilBlocked(mount.point() + "/Albums"));
        MainThreadHeartbeat heartbeat;
        EXPECT_TRUE(page->handleDrop({QUrl::fromLocalFile(mount.point() + "/loose.mp3"),
                                      QUrl::fromLocalFile(mount.point() + "/Linked"),
                                      QUrl::fromLocalFile(mount.point() + "/Albums")}));
        // qWait keeps the event loop turning for half a second, so the heartbeat has something to
        // measure and a result from the worker would have had time to arrive.
        QTest::qWait(500);
        EXPECT_TRUE(page->isReadingDrop());
        EXPECT_TRUE(shell.library.watchedFolders().isEmpty());
        // The limit of 10 seconds is well under the watchdog's 30, so a main thread that waited
        // for the disk would go over it, while a slow machine has room to spare.
        EXPECT_LT(heartbeat.longestGapMs(), 10000);
    }
    ASSERT_TRUE(waitFor([&] { return !page->isReadingDrop(); }, 60'000));
    EXPECT_EQ(shell.library.watchedFolders(), QStringList{mount.point() + "/Albums"});
}

// Secure Mode has two faces here: without roots the notice and no drops, with roots a tree that
// keeps even a folder without tracks.
TEST_F(FoldersPageTest, SecureModeShowsItsRootsEvenEmptyOrTheHiddenNotice)
{
    TempDir privateFolder;
    QDir(privateFolder.path()).mkpath("Diaries");
    const QString vault = privateFolder.file("Secure Vault");
    // The track exists as data alone: no file is written at its path, and the vault folder isn't
    // created either. The tree is built from the lists it is given.
    shell.secure.privateTracks = {makeTrack(privateFolder.file("Diaries/one.mp3"), "One")};
    shell.secure.enter();
    {
        auto page = makePage();
        EXPECT_EQ(page->shownContent(), "secure-hidden");
        EXPECT_EQ(SecureHiddenNotice::message("folders and library"),
                  "Your normal folders and library stay in the normal world. Exit Secure Mode (click the gold chip) to see them again.");
        // The folder exists and would be taken in the normal world, so the refusal comes from
        // Secure Mode.
        EXPECT_FALSE(page->handleDrop({QUrl::fromLocalFile(privateFolder.path())}));
    }
    // One root per given folder, in the same order. Diaries counts 1 track and the vault 0; in the
    // normal tree a folder without media would have no node at all.
    const QList<FolderNode> roots = FoldersPage::secureTreeRoots({privateFolder.file("Diaries"), vault}, shell.secure.privateTracks);
    ASSERT_EQ(roots.size(), 2);
    EXPECT_EQ(roots[0].totalTrackCount, 1);
    EXPECT_EQ(roots[1].id, vault);
    EXPECT_EQ(roots[1].name, "Secure Vault");
    EXPECT_EQ(roots[1].totalTrackCount, 0);
    auto page = makePage({privateFolder.file("Diaries"), vault});
    EXPECT_EQ(page->shownContent(), "tree");
    // No private name goes into the playlists.
    Track track = shell.secure.privateTracks.first();
    // The menu's outline is joined into one string, so a single search for the word covers the
    // whole outline.
    EXPECT_FALSE(menuOutline(page->menuForRow(page->treeModel().rowOf(track.id))).join(u' ').contains("Playlist"));
}

// Takes the bar from no folders through a running scan to a finished one, and checks that hint,
// status, chips and rescan button change together.
TEST(LibraryFolderBar, ShowsChipsTheScanStateAndTheHint)
{
    ShellHarness shell;
    QStringList picked;
    LibraryPageHooks hooks;
    // The picker returns what picked holds at the moment of the call; an empty list is what a
    // cancelled dialog gives.
    LibraryFolderBar bar(shell.library, shell.secure, hooks, [&](QWidget*, LibraryFolderBar::PickKind) { return picked; });
    bar.resize(900, 50);
    bar.show();
    EXPECT_EQ(bar.hintText(), "No folders watched yet — add your music folders to build the library.");
    EXPECT_FALSE(bar.showsRescan());
    EXPECT_TRUE(bar.statusText().isEmpty());
    bar.addFolders(); // cancelled: nothing changes
    EXPECT_TRUE(shell.library.watchedFolders().isEmpty());
    ASSERT_TRUE(pagesMedia().made);
    picked = {pagesMedia().dir.path()};
    QStringList whileScanning;
    // The scanning state is over by the time the wait below returns, so the bar is read inside the
    // signal. Qt runs slots in the order they were connected, so this one is connected after the
    // bar is built. Two strings in the list mean one scan start.
    QObject::connect(&shell.library, &LibraryModel::isScanningChanged, [&](bool scanning) {
        if (scanning)
            whileScanning << bar.statusText() << (bar.showsRescan() ? "rescan" : "no rescan");
    });
    bar.addFolders();
    // isScanning() is also false before a scan has begun, so the wait asks for a recorded last
    // scan as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.library.lastScan().has_value() && !shell.library.isScanning(); }, 60'000));
    EXPECT_EQ(whileScanning, (QStringList{"Scanning…", "no rescan"}));
    EXPECT_EQ(bar.chipNames(), QStringList{QFileInfo(pagesMedia().dir.path()).fileName()});
    EXPECT_EQ(bar.statusText(), "Scanned just now");
    EXPECT_TRUE(bar.showsRescan());
    EXPECT_TRUE(bar.hintText().isEmpty());
    shell.library.removeFolder(pagesMedia().dir.path());
    EXPECT_TRUE(bar.chipNames().isEmpty());
}

// Secure Mode's side of the bar: private folders as chips, the vault's buttons while it is
// mounted, and the importer's picks moved in after the confirmation.
TEST(LibraryFolderBar, SecureModeShowsThePrivateWorldAndMovesPickedFilesIn)
{
    ShellHarness shell;
    TempDir place;
    QDir(place.path()).mkpath("Vault");
    QDir(place.path()).mkpath("Private");
    QFile(place.file("note.mp3")).open(QIODevice::WriteOnly);
    QStringList privateFolders{place.file("Private")};
    // The bar reads the mount path through a hook on demand. Assigning to this variable tells the
    // bar nothing, so a rebuild() has to follow.
    std::optional<QString> mount;
    QStringList log;
    LibraryPageHooks hooks;
    hooks.secureFolders.folders = [&] { return privateFolders; };
    hooks.secureFolders.addFolders = [&](const QStringList& folders) { privateFolders += folders; };
    hooks.secureFolders.removeFolder = [&](const QString& folder) { privateFolders.removeAll(folder); };
    hooks.secureFolders.vaultStatus = [] { return std::optional<QString>("Opening the vault…"); };
    hooks.secureRescan = [&] { log << "secure rescan"; };
    VaultServices vault;
    vault.isActive = [] { return true; };
    vault.mountPath = [&] { return mount; };
    vault.bundlePath = [] { return std::optional<QString>(); };
    // Answering nullopt means that the move went well. Moves and error texts go into the same log,
    // so their order can be checked too.
    vault.moveIn = [&](const QString& path, std::function<void(const std::optional<QString>&)> done) {
        log << "move " + QFileInfo(path).fileName();
        done(std::nullopt);
    };
    vault.rescanLibrary = [](std::function<void()> done) { done(); };
    vault.rescanSecure = [](std::function<void()> done) { done(); };
    vault.setLastError = [&](const QString& error) { log << error; };
    hooks.vault = vault;
    QStringList picked;
    QStringList confirmations;
    LibraryFolderBar bar(
        shell.library, shell.secure, hooks, [&](QWidget*, LibraryFolderBar::PickKind) { return picked; }, nullptr,
        [&](const QStringList& items, std::function<void()> confirmed) {
            confirmations << items;
            confirmed();
        });
    bar.show();
    EXPECT_EQ(bar.shownButtons(), QStringList{"Add Folders…"});
    shell.secure.enter();
    EXPECT_EQ(bar.chipNames(), QStringList{"Private"});
    EXPECT_EQ(bar.shownButtons(), (QStringList{"Special Folder…", "Rescan"})) << "no vault mounted: no Move Files In…";
    mount = place.file("Vault");
    bar.rebuild();
    EXPECT_EQ(bar.shownButtons(), (QStringList{"Move Files In…", "Special Folder…", "Rescan"}));
    // The second item is the mounted vault itself, which can't go into itself. The confirmation
    // still lists both; the refusal is logged first and the file's move after it.
    picked = {place.file("note.mp3"), place.file("Vault")};
    bar.moveFilesIn();
    EXPECT_EQ(confirmations, picked);
    // The picked items are checked on a worker; the run follows once they are.
    ASSERT_TRUE(test::waitFor([&] { return log.contains("move note.mp3"); }));
    EXPECT_EQ(log, (QStringList{"Not moved into the vault: Vault", "move note.mp3"}));
    picked = {place.path()};
    // The same picker now answers with the place's own folder, and the hook appends it to
    // privateFolders, so the chips go from one to two.
    bar.addSpecialFolders();
    EXPECT_EQ(bar.chipNames().size(), 2);
}

LibraryPageHooks privateFolderHooks(QStringList& privateFolders)
{
    // The lambdas capture the reference parameter and so reach the caller's list, not a copy. That
    // list must outlive the hooks and the bar that holds them.
    LibraryPageHooks hooks;
    hooks.secureFolders.folders = [&] { return privateFolders; };
    hooks.secureFolders.addFolders = [&](const QStringList& folders) { privateFolders += folders; };
    hooks.secureFolders.removeFolder = [&](const QString& folder) { privateFolders.removeAll(folder); };
    return hooks;
}

// "Move Files In…" through the real picker: a selected folder is what moves, not a place the
// dialog goes into.
TEST(LibraryFolderBar, MoveFilesInTakesAPickedFolderAsItIs)
{
    ShellHarness shell;
    TempDir place;
    QDir(place.path()).mkpath("Vault");
    place.write("Trip/day.mp4", "x");
    place.write("note.mp3", "x");
    QStringList privateFolders;
    LibraryPageHooks hooks = privateFolderHooks(privateFolders);
    VaultServices vault;
    vault.isActive = [] { return true; };
    vault.mountPath = [&] { return std::optional<QString>(place.file("Vault")); };
    vault.bundlePath = [] { return std::optional<QString>(); };
    hooks.vault = vault;
    QStringList confirmations;
    // This confirmation notes the items and never calls back, so the run ends at the question.
    // That is why the vault above can do without a moveIn function.
    LibraryFolderBar bar(shell.library, shell.secure, hooks, LibraryFolderBar::defaultPicker(), nullptr,
                         [&](const QStringList& items, std::function<void()>) { confirmations << items; });
    bar.show();
    shell.secure.enter();

    // Set up before moveFilesIn(), because that call opens the dialog and returns after it has
    // closed; the lambda works on the dialog in between.
    whenFileDialogShows([&](QFileDialog& dialog) {
        dialog.setDirectory(place.path());
        // Quoted names with a space between them are how the file dialog's name field holds
        // several picks, so this selects a folder and a file together.
        dialog.selectFile(QStringLiteral("\"Trip\" \"note.mp3\""));
        pressAccept(dialog);
    });
    bar.moveFilesIn();
    EXPECT_EQ(confirmations, (QStringList{place.file("Trip"), place.file("note.mp3")}));
}

// A private folder picked while Secure Mode is on is written nowhere under the config folder:
// not as the dialog's history or last folder, and not by the next file dialog of the program,
// which must not open there either.
TEST(LibraryFolderBar, APrivateFolderPickedInSecureModeLeavesNoTraceInTheConfigFolder)
{
    ShellHarness shell;
    TempDir place;
    const QString diaries = place.file("Private Diaries");
    ASSERT_TRUE(QDir().mkpath(diaries));
    QStringList privateFolders;
    LibraryPageHooks hooks = privateFolderHooks(privateFolders);
    LibraryFolderBar bar(shell.library, shell.secure, hooks, LibraryFolderBar::defaultPicker());
    bar.show();
    shell.secure.enter();

    whenFileDialogShows([&](QFileDialog& dialog) {
        dialog.setDirectory(diaries); // browsed into it, then chose the folder shown
        pressAccept(dialog);
    });
    bar.addSpecialFolders();
    ASSERT_EQ(privateFolders, QStringList{diaries});
    // Secure Mode is left before the search, so the check runs in the normal state, where a
    // remembered private folder would show.
    shell.secure.exit();

    // The path searched for is the parent's. The picked folder's path begins with it, so a trace
    // of either one is found.
    expectNoTraceOfPlace(place.path());
}

// The two resting states have their own heights: 4, 10 and 6 when paused, 10, 5 and 11 when
// playing under reduced motion. They can be told apart without movement.
TEST(PlayingBars, StandLowWhenPausedMoveWhilePlayingAndStandHighUnderReduceMotion)
{
    PlayingBars bars(false);
    bars.show();
    EXPECT_EQ(bars.barHeight(0), 4);
    EXPECT_EQ(bars.barHeight(1), 10);
    EXPECT_EQ(bars.barHeight(2), 6);
    bars.setAnimating(true);
    EXPECT_TRUE(bars.isMoving());
    bars.hide();
    EXPECT_FALSE(bars.isMoving()) << "no animation while hidden";
    // Hiding stops the motion but not the wish to animate, so showing the bars again resumes it
    // without another setAnimating call.
    bars.show();
    EXPECT_TRUE(bars.isMoving());
    // The setting holds for the whole process and must be put back, or later tests would run under
    // it. The checks in between are EXPECTs, which go on after a failure, so the reset below is
    // reached.
    olvex::OlvexMotion::setReduceMotion(true);
    PlayingBars still(true);
    still.show();
    EXPECT_FALSE(still.isMoving());
    EXPECT_EQ(still.barHeight(0), 10);
    EXPECT_EQ(still.barHeight(1), 5);
    EXPECT_EQ(still.barHeight(2), 11);
    olvex::OlvexMotion::setReduceMotion(false);
}

} // namespace
