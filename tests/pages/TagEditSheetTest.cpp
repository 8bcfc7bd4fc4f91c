/*
 * Checks tag editing in two layers. The plan functions work out headings, prefilled values and
 * changes from plain values; the sheet turns an edit into a run that writes one file after another
 * and stops at the first failure. A run goes on after save() returns, so the tests wait for
 * isSaving() to turn false or give each file's completion themselves. Some tests write real
 * generated files, while others use made-up paths that are never written.
 */
#include "PagesTestSupport.h"
#include "pages/TagEditSheet.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

Track tagged(const QString& id, const QString& title, const QString& artist, const QString& album, const QString& genre)
{
    Track track = makeTrack(id, title, artist, album);
    track.genre = genre;
    return track;
}

TEST(TagEditPlan, PrefillPromptsAndHeadingsFollowTheTracks)
{
    const Track one = tagged("/m/Folder/one.mp3", "One", "Ann", "First", "Jazz");
    const Track two = tagged("/m/two.mp3", "Two", "Ann", "Second", "Jazz");
    EXPECT_EQ(tag_edit::heading({one}), "Edit Tags");
    // For a single track the subtitle is the file name without its folder.
    EXPECT_EQ(tag_edit::subtitle({one}), "one.mp3");
    EXPECT_EQ(tag_edit::prefill({one}), (TagFields{"One", "Ann", "First", "Jazz"}));
    EXPECT_FALSE(tag_edit::prompt({one}, &Track::album));

    EXPECT_EQ(tag_edit::heading({one, two}), "Edit Tags — 2 tracks");
    EXPECT_EQ(tag_edit::subtitle({one, two}), "Changed fields apply to every selected track.");
    // A value shared by all tracks is prefilled. Here the artist and genre agree, while title and
    // album differ and stay empty.
    EXPECT_EQ(tag_edit::prefill({one, two}), (TagFields{"", "Ann", "", "Jazz"}));
    EXPECT_FALSE(tag_edit::prompt({one, two}, &Track::artist));
    EXPECT_EQ(tag_edit::prompt({one, two}, &Track::album), "Multiple values — type to overwrite all");

    // An empty list is valid input: it gets the counted form of the heading and empty fields.
    EXPECT_EQ(tag_edit::heading({}), "Edit Tags — 0 tracks");
    EXPECT_EQ(tag_edit::prefill({}), TagFields{});
}

TEST(TagEditPlan, ChangesAreTheFieldsTypedDifferentlyAndTheTitleOnlyForOneTrack)
{
    const TagFields original{"One", "Ann", "", "Jazz"};
    struct Case {
        TagFields edited;
        qsizetype count;
        // An unset value means that the field isn't written, while a set but empty string means
        // that it is written empty. The two must not be mixed up.
        std::optional<QString> title, artist, album, genre;
    };
    const Case cases[] = {
        {{"One", "Ann", "", "Jazz"}, 1, {}, {}, {}, {}},
        {{"One", "", "", "Jazz"}, 1, {}, QString(""), {}, {}}, // an emptied field is written empty
        {{"One", "Ann", " ", "Jazz"}, 2, {}, {}, QString(" "), {}}, // a space counts
        {{"New", "Ann", "", "Blues"}, 1, QString("New"), {}, {}, QString("Blues")},
        {{"New", "Ann", "", "Blues"}, 3, {}, {}, {}, QString("Blues")}, // never a title for several
    };
    for (const Case& entry : cases) {
        // The comparison is with the prefilled values, not with each track's own tags, so a field
        // left as it was prefilled is never part of the changes.
        const TagEditor::TagChanges changes = tag_edit::changes(original, entry.edited, entry.count);
        EXPECT_EQ(changes.title, entry.title);
        EXPECT_EQ(changes.artist, entry.artist);
        EXPECT_EQ(changes.album, entry.album);
        EXPECT_EQ(changes.genre, entry.genre);
    }
}

// A file that can't be opened gives an empty array, which can't equal the 32-byte digest of a
// readable one.
QByteArray digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Three real files, the second no media at all: the run stops there and names it; the first is
// rewritten and the library follows, the third is untouched.
// Adds `folder` to the library, waits for its scan and gives the tracks of `paths`, in order.
void scanFolder(ShellHarness& shell, const QString& folder, const QStringList& paths, QList<Track>& tracks)
{
    // The tracks come back through a parameter because gtest's ASSERT macros need a function that
    // returns void.
    shell.library.addFolders({folder});
    // Both conditions are needed: before the scan has begun, isScanning() alone would already be
    // false and end the wait too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.library.lastScan() && !shell.library.isScanning(); }, 60'000));
    for (const QString& path : paths) {
        const std::optional<Track> track = shell.library.track(path);
        ASSERT_TRUE(track) << path.toStdString();
        tracks << *track;
    }
}

TEST(TagEditSheet, ARunStopsAtTheFirstFailureAndLeavesTheRestAlone)
{
    ShellHarness shell;
    TempDir folder;
    const QStringList paths{folder.file("a.mp3"), folder.file("b.mp3"), folder.file("c.mp3")};
    for (const QString& path : {paths[0], paths[2]})
        ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "sine=duration=1", "-metadata", "genre=Old", "-metadata", "artist=Ann"}, path));
    {
        // The inner block closes the file, and so flushes it, before the scan reads the folder.
        QFile garbage(paths[1]);
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
    }
    QList<Track> tracks;
    // A failed ASSERT inside the helper only leaves the helper. This wrapper ends the test as
    // well, so the sheet is never built from an incomplete list.
    ASSERT_NO_FATAL_FAILURE(scanFolder(shell, folder.path(), paths, tracks));
    const QByteArray thirdBefore = digest(paths[2]);

    TagEditSheet::Services services;
    services.library = &shell.library;
    services.ffmpegFound = [] { return true; };
    int afterRuns = 0;
    services.afterRun = [&] { ++afterRuns; };
    TagEditSheet sheet(tracks, services);
    EXPECT_FALSE(sheet.canSave()) << "nothing changed yet";
    sheet.field(&Track::genre)->setText("Fresh");
    ASSERT_TRUE(sheet.canSave());
    sheet.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isSaving(); }, 60'000));
    EXPECT_TRUE(sheet.errorText().startsWith("b.mp3: Couldn't write tags: ")) << sheet.errorText().toStdString();
    EXPECT_EQ(shell.library.track(paths[0])->genre, "Fresh");
    // The sheet edits only the genre, so the artist given when the file was made must survive the
    // rewrite.
    EXPECT_EQ(shell.library.track(paths[0])->artist, "Ann") << "only the changed field is written";
    EXPECT_EQ(digest(paths[2]), thirdBefore);
    // The hook runs once for the whole run, not once per file, and also when the run ends in a
    // failure.
    EXPECT_EQ(afterRuns, 1);
    EXPECT_TRUE(sheet.canSave()) << "the buttons come back for another try";
}

// A file the library doesn't hold (a private one in Secure Mode) is written but never becomes
// a library row.
TEST(TagEditSheet, AFileOutsideTheLibraryNeverBecomesALibraryRow)
{
    ShellHarness shell;
    TempDir privateFolder;
    const QString path = privateFolder.file("secret.mp3");
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "sine=duration=1"}, path));
    TagEditSheet::Services services;
    services.library = &shell.library;
    services.ffmpegFound = [] { return true; };
    TagEditSheet sheet({standaloneTrack(path, QDateTime::currentDateTimeUtc())}, services);
    sheet.field(&Track::title)->setText("Hidden Name");
    sheet.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isSaving(); }, 60'000));
    EXPECT_TRUE(sheet.errorText().isEmpty()) << sheet.errorText().toStdString();
    EXPECT_TRUE(shell.library.tracks().isEmpty());
    // Opens the database file with a second model, so a row that was stored but is missing from
    // the first model's list would still show.
    LibraryModel reopened(shell.dir.file("library.sqlite"), shell.defaults);
    EXPECT_TRUE(reopened.tracks().isEmpty());
}

// While a run writes, Esc, the window's close and a reject leave the sheet open; the run's
// end decides: a failure shows under the form, a complete run closes the sheet. The writer
// holds each file's completion until the test gives it.
TEST(TagEditSheet, WhileARunWritesTheSheetStaysOpenUntilTheRunEnds)
{
    struct Case {
        const char* name;
        // No value means that the second write succeeds, as in the completion itself.
        std::optional<TagEditor::TagError> secondWrite;
        QString error; // empty: the run completes and closes the sheet
    };
    const Case cases[] = {
        {"second write fails", TagEditor::TagError{TagEditor::TagError::Kind::Failed, "No space left on device"},
         "b.mp3: Couldn't write tags: No space left on device"},
        {"every write works", std::nullopt, {}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        ShellHarness shell;
        QWidget page;
        page.show();
        QList<TagEditor::Completion> pending;
        TagEditSheet::Services services;
        services.library = &shell.library;
        services.ffmpegFound = [] { return true; };
        // Only stores the completion and returns, so no file is touched and the paths below
        // needn't exist. The run stands still until the test calls what was stored.
        services.writer = [&pending](const QString&, const TagEditor::TagChanges&, TagEditor::Completion done, QObject*) {
            pending << std::move(done);
        };
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The QPointer turns null when the sheet is deleted. That is how the test sees that it has
        // closed, without touching a dead object.
        QPointer<TagEditSheet> sheet = TagEditSheet::present({standaloneTrack("/m/a.mp3", now), standaloneTrack("/m/b.mp3", now)},
                                                             services, &page);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        sheet->field(&Track::genre)->setText("Fresh");
        sheet->save();
        ASSERT_TRUE(sheet->isSaving());

        // Tries the three ways out in turn: the key, the window's close, which must report a
        // refusal, and a direct reject.
        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_FALSE(sheet->close());
        sheet->reject();
        QCoreApplication::processEvents();
        ASSERT_FALSE(sheet.isNull());
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(sheet->isSaving());

        ASSERT_EQ(pending.size(), 1);
        // takeFirst empties the list before the completion runs. The run then starts the second
        // file from inside that call, so the one entry found next is the new one.
        pending.takeFirst()(std::nullopt);
        ASSERT_EQ(pending.size(), 1) << "the second file is being written";
        pending.takeFirst()(entry.secondWrite);
        if (entry.error.isEmpty()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }));
            // The sheet is gone after a complete run, so the checks below apply only to the failed
            // one.
            continue;
        }
        ASSERT_FALSE(sheet.isNull());
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_FALSE(sheet->isSaving());
        EXPECT_EQ(sheet->errorText(), entry.error);
        // Once the run is over, Esc closes the sheet again.
        QTest::keyClick(sheet, Qt::Key_Escape);
        // Waits, since the deletion may come some time after the sheet has closed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }));
    }
}

TEST(TagEditSheet, WithoutFFmpegTheWarningShowsAndSaveWaits)
{
    ShellHarness shell;
    TagEditSheet::Services services;
    services.library = &shell.library;
    services.ffmpegFound = [] { return false; };
    TagEditSheet sheet({tagged("/m/a.mp3", "A", "B", "C", "D")}, services);
    // Changes a field first, so that the missing ffmpeg is the only thing left that can keep
    // saving off.
    sheet.field(&Track::artist)->setText("Changed");
    EXPECT_FALSE(sheet.canSave());
    EXPECT_EQ(sheet.warningText(), "Tag editing uses the ffmpeg engine — install it from Tools in the status bar first.");
}

} // namespace
