/*
 * Tests the sheet that picks secure files for the editor: which tracks it lists, how ticks survive
 * a search, what each row says about its location, and how paths reach the caller. The tests work
 * on real widgets through clicks and search text, and an Added object records what the add handler
 * receives. Paths leave by one of two routes, the Add button or the vault browser, and both close
 * the sheet. Cancelling the browser hands over nothing and leaves the sheet as it was, while the
 * closing of Secure Mode shuts both.
 */
#include "editor/EditorSecurePicker.h"
#include "editor/EditorSecurePickerRow.h"
#include "library/SecureModeState.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexFilePicker.h"

#include "support/StoppedDiskWatchdog.h"
#include "support/StoppedMount.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

Track track(const QString& path, double seconds = 0)
{
    Track made;
    made.id = path;
    made.durationSeconds = seconds;
    return made;
}

QStringList rowPaths(const EditorSecurePicker& picker)
{
    QStringList paths;
    for (EditorSecurePickerRow* row : picker.rows())
        paths << row->path();
    return paths;
}

// Counts calls as well as keeping the last paths, so a test can tell one delivery from two or
// none. The handler captures `this`; declare the object before the picker so that it outlives it.
struct Added {
    int calls = 0;
    QStringList paths;
    EditorSecurePicker::AddHandler handler()
    {
        return [this](const QStringList& given) {
            ++calls;
            paths = given;
        };
    }
};

} // namespace

TEST(EditorSecurePickerTest, ListsKnownMediaAndSearchesInAnyCase)
{
    const QList<Track> tracks{track("/s/Holidays/beach.mp4"), track("/s/Holidays/notes.pdf"), track("/s/Holidays/Song.FLAC"),
                              track("/s/Work/interview.mkv")};
    const auto ids = [](const QList<Track>& list) {
        QStringList out;
        for (const Track& t : list)
            out << t.id;
        return out;
    };
    // The PDF is dropped because it isn't media, Song.FLAC stays despite its upper-case extension,
    // and the given order is kept.
    EXPECT_EQ(ids(EditorSecurePicker::listedTracks(tracks, "")),
              (QStringList{"/s/Holidays/beach.mp4", "/s/Holidays/Song.FLAC", "/s/Work/interview.mkv"}));
    EXPECT_EQ(ids(EditorSecurePicker::listedTracks(tracks, "BEACH")), QStringList{"/s/Holidays/beach.mp4"});
    // The extension is part of the searched name.
    EXPECT_EQ(ids(EditorSecurePicker::listedTracks(tracks, "song.flac")), QStringList{"/s/Holidays/Song.FLAC"});
    // Folder names are no part of the search; the text isn't trimmed.
    EXPECT_TRUE(EditorSecurePicker::listedTracks(tracks, "Holidays").isEmpty());
    EXPECT_TRUE(EditorSecurePicker::listedTracks(tracks, " beach").isEmpty());

    Added added;
    EditorSecurePicker picker(tracks, std::nullopt, added.handler());
    // A child widget reports isVisible() as false until its window is shown, so without this the
    // checks on the empty label would mean nothing.
    picker.show();
    picker.searchField()->setText("INTERVIEW");
    EXPECT_EQ(rowPaths(picker), QStringList{"/s/Work/interview.mkv"});
    EXPECT_FALSE(picker.emptyLabel()->isVisible());
    picker.searchField()->setText("nothing like it");
    EXPECT_TRUE(picker.rows().isEmpty());
    EXPECT_TRUE(picker.emptyLabel()->isVisible());
    EXPECT_EQ(picker.emptyLabel()->text(), "No secure file matches.");
}

TEST(EditorSecurePickerTest, EmptyStatesAndTheDisabledAdd)
{
    // No tracks at all and tracks of which none can be listed give different texts; the PDF and
    // text file below are the second case.
    EditorSecurePicker nothing({}, std::nullopt, {});
    nothing.show();
    EXPECT_EQ(nothing.emptyLabel()->text(), "Nothing in Secure Mode yet.");
    EXPECT_EQ(nothing.addButton()->text(), "Add");
    EXPECT_FALSE(nothing.addButton()->isEnabled());
    // Without a vault folder there is nothing to browse, so the button isn't created and callers
    // must expect null.
    EXPECT_EQ(nothing.browseButton(), nullptr);

    EditorSecurePicker documents({track("/s/a.pdf"), track("/s/b.txt")}, std::nullopt, {});
    documents.show();
    EXPECT_TRUE(documents.rows().isEmpty());
    EXPECT_EQ(documents.emptyLabel()->text(), "No secure file matches.");
}

TEST(EditorSecurePickerTest, TicksHiddenBySearchAreStillCountedAndAddedInListOrder)
{
    const QList<Track> tracks{track("/s/F/a.mp4"), track("/s/F/b.mp3"), track("/s/F/c.mkv"), track("/s/F/d.mp4")};
    Added added;
    EditorSecurePicker picker(tracks, std::nullopt, added.handler());
    picker.show();
    // Ticked in the order d, a, b on purpose: the result below comes out as a, b, d, the list's
    // order and not the order of the clicks.
    QTest::mouseClick(picker.rows().at(3), Qt::LeftButton);
    EXPECT_EQ(picker.addButton()->text(), "Add 1 File");
    QTest::mouseClick(picker.rows().at(0), Qt::LeftButton);
    QTest::mouseClick(picker.rows().at(1), Qt::LeftButton);
    EXPECT_EQ(picker.addButton()->text(), "Add 3 Files");
    EXPECT_TRUE(picker.rows().at(1)->isChecked());

    // The rows for a and b disappear, but their ticks are held by the picker and not by the rows,
    // so the count stays at 3 and all three are added.
    picker.searchField()->setText("D.MP4"); // hides two of the three
    ASSERT_EQ(picker.rows().size(), 1);
    EXPECT_TRUE(picker.rows().at(0)->isChecked());
    EXPECT_EQ(picker.addButton()->text(), "Add 3 Files");

    QTest::mouseClick(picker.addButton(), Qt::LeftButton);
    EXPECT_EQ(added.calls, 1);
    EXPECT_EQ(added.paths, (QStringList{"/s/F/a.mp4", "/s/F/b.mp3", "/s/F/d.mp4"}));
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.result(), QDialog::Accepted);

    // Unticking takes a file out again.
    EXPECT_EQ(EditorSecurePicker::addTitle(0), "Add");
    EXPECT_EQ(EditorSecurePicker::addTitle(1), "Add 1 File");
    EXPECT_EQ(EditorSecurePicker::addTitle(2), "Add 2 Files");
}

// A special folder on a disk that stopped answering (a gocryptfs mount under kill -STOP): the
// picker's rows are drawn without waiting for it.
TEST(EditorSecurePickerTest, RowsOfAStoppedDiskNeverHoldTheWindow)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    test::TempDir dir;
    test::GocryptfsMount mount(dir, dir.file("cipher"), dir.file("Holidays"));
    ASSERT_TRUE(mount.mounted());
    const QString beach = mount.point() + "/Beach/beach.mp4";
    // Has to happen before the disk is stopped, as creating a folder on it afterwards would block
    // the test itself.
    ASSERT_TRUE(QDir().mkpath(mount.point() + "/Beach"));
    test::StoppedDiskWatchdog stopped(mount, std::chrono::seconds(30));
    ASSERT_TRUE(stopped.stopped());
    // Confirms that access to this path really blocks; otherwise the test could pass on a disk
    // that still answers.
    ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(beach));
    // Started before the picker is built, so that time spent in its constructor counts towards the
    // longest gap.
    test::MainThreadHeartbeat heartbeat;
    EditorSecurePicker picker({track(beach, 75)}, dir.file("Secure Vault"), {});
    ASSERT_EQ(picker.rows().size(), 1);
    // The location must come from the path's text alone, since asking the stopped disk about the
    // folder would block here.
    EXPECT_EQ(EditorSecurePicker::locationText(beach, dir.file("Secure Vault")), "Special Folder · Beach");
    QTest::qWait(100);
    EXPECT_LT(heartbeat.longestGapMs(), 10000);
}

// A file in the vault is labelled with the vault's name, any other with "Special Folder" and its
// parent folder's name.
TEST(EditorSecurePickerTest, LocationTextUsesTheVaultFolderNotAPrefix)
{
    const std::optional<QString> vault = QString("/media/u/Secure Vault");
    EXPECT_EQ(EditorSecurePicker::locationText("/media/u/Secure Vault/film.mp4", vault), "Secure Vault");
    // "Secure Vault 2" begins with the vault's whole path, so a plain string prefix test would
    // wrongly count this file as inside the vault.
    EXPECT_EQ(EditorSecurePicker::locationText("/media/u/Secure Vault 2/film.mp4", vault), "Special Folder · Secure Vault 2");
    EXPECT_EQ(EditorSecurePicker::locationText("/home/u/Holidays/beach.mp4", vault), "Special Folder · Holidays");
    EXPECT_EQ(EditorSecurePicker::locationText("/home/u/Holidays/beach.mp4", std::nullopt), "Special Folder · Holidays");

    EditorSecurePicker picker({track("/media/u/Secure Vault/film.mp4", 75), track("/home/u/Holidays/beach.mp4", 3725)}, vault, {});
    ASSERT_EQ(picker.rows().size(), 2);
    EXPECT_EQ(picker.rows().at(0)->detail(), "Secure Vault · 1:15");
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds; the hours appear only when needed, as the
    // 75 second row shows with 1:15.
    EXPECT_EQ(picker.rows().at(1)->detail(), "Special Folder · Holidays · 1:02:05");
}

TEST(EditorSecurePickerTest, CancelledBrowseKeepsTheSheetAndConfirmedBrowseAddsFilesAndFolders)
{
    // Real files and a real folder, because the browser has to find the names it is given on disk.
    test::TempDir vault;
    vault.write("clip.mp4", "x");
    vault.write("Trip/day.mp4", "x");
    Added added;
    EditorSecurePicker picker({track(vault.file("clip.mp4")), track(vault.file("Trip/day.mp4"))}, vault.path(), added.handler());
    picker.show();
    QTest::mouseClick(picker.rows().at(0), Qt::LeftButton);
    picker.searchField()->setText("clip");

    ASSERT_NE(picker.browseButton(), nullptr);
    EXPECT_EQ(picker.browseButton()->text(), "Browse the Secure Vault…");
    QTest::mouseClick(picker.browseButton(), Qt::LeftButton);
    // A QPointer turns null if the browser is deleted, so the test never follows a dangling
    // pointer once it has closed.
    QPointer<olvex::OlvexFilePicker> browser = picker.vaultBrowser();
    ASSERT_TRUE(browser);
    EXPECT_EQ(QDir(browser->directory()).absolutePath(), QDir(vault.path()).absolutePath());
    EXPECT_TRUE(browser->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(browser->fileMode(), QFileDialog::ExistingFiles);
    browser->reject();
    EXPECT_EQ(added.calls, 0);
    EXPECT_TRUE(picker.isVisible());
    // Cancelling the browser loses neither the tick nor the search text, so the user can carry on
    // where they were.
    EXPECT_EQ(picker.picked(), QSet<QString>{vault.file("clip.mp4")});
    EXPECT_EQ(picker.searchField()->text(), "clip");

    QTest::mouseClick(picker.browseButton(), Qt::LeftButton);
    browser = picker.vaultBrowser();
    ASSERT_TRUE(browser);
    // Several quoted names are how Qt's file dialog takes a multiple selection in its name field;
    // here they are a file and a folder.
    browser->selectFile(QStringLiteral("\"clip.mp4\" \"Trip\""));
    QCoreApplication::processEvents();
    browser->accept();
    EXPECT_EQ(added.calls, 1);
    // The folder is passed on as one path, not expanded to day.mp4, and clip.mp4 appears once
    // although it was both ticked and browsed.
    EXPECT_EQ(added.paths, (QStringList{vault.file("clip.mp4"), vault.file("Trip")}));
    EXPECT_FALSE(picker.isVisible());
}

TEST(EditorSecurePickerTest, SecureModeClosingClosesTheSheetAndItsBrowser)
{
    test::TempDir vault;
    Added added;
    EditorSecurePicker picker({track(vault.file("a.mp4"))}, vault.path(), added.handler());
    picker.show();
    // Ticks a file so that there is something to add; with nothing ticked, the final click on Add
    // would prove nothing.
    QTest::mouseClick(picker.rows().at(0), Qt::LeftButton);
    QTest::mouseClick(picker.browseButton(), Qt::LeftButton);
    QPointer<olvex::OlvexFilePicker> browser = picker.vaultBrowser();
    ASSERT_TRUE(browser);

    // The state is shared by the whole process and the sheet reacts inside this call: the checks
    // follow without running the event loop.
    SecureModeState::shared().announceWillClose({vault.path()});
    EXPECT_FALSE(picker.isVisible());
    // Either outcome is accepted for the browser, already deleted or still there but hidden.
    EXPECT_FALSE(browser && browser->isVisible());
    // Nothing is handed over afterwards, whatever is still pressed.
    QTest::mouseClick(picker.addButton(), Qt::LeftButton);
    EXPECT_EQ(added.calls, 0);
}
