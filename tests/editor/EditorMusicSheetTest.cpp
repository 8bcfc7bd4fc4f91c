/*
 * Checks the editor's music sheet against a real EditorModel: the rows it lists, the track that a
 * click or an import writes to the model's choices, and the marks that follow those choices back.
 * The model is the state that outlasts a sheet, so a test can close one sheet, open another on the
 * same model and see what carries over. The services answer before they return, so no test waits
 * on an event loop. The model is declared before its sheets and is therefore destroyed after them.
 */
#include "editor/EditorModel.h"
#include "editor/EditorMusicSheet.h"
#include "support/FileDialogTraces.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QKeyEvent>
#include <QSignalSpy>

using namespace varnel;

namespace {

// Answers each request at once with an empty result: size 0, no probe, no key frames, no files.
// The model thus never touches the disk through these five callbacks.
EditorModel::Services quietServices()
{
    EditorModel::Services s;
    s.fileSize = [](const QString&, auto done) { done(std::int64_t(0)); };
    s.probeSource = [](const QString&, EditorModel::Services::SourceDone done) { done(std::nullopt); };
    s.readKeyframes = [](const QString&, EditorModel::Services::KeyframesDone done) { done({}); };
    s.listFolders = [](const QStringList&, EditorModel::Services::FilesDone done) { done({}); };
    return s;
}

// Reads the checked state row by row, so one comparison shows both that the right row is marked
// and that no other row is.
QList<bool> marks(const QList<EditorMusicRow*>& rows)
{
    QList<bool> chosen;
    for (EditorMusicRow* row : rows)
        chosen << row->isChecked();
    return chosen;
}

} // namespace

TEST(EditorMusicSheetTest, ListsTheCatalogueAndWritesThePick)
{
    EditorModel model(quietServices());
    EditorMusicSheet sheet(model);
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    const auto& tracks = MusicLibrary::tracks();
    // An ASSERT, because the loop below indexes the rows by track number.
    ASSERT_EQ(sheet.builtInRows().size(), tracks.size());
    // The five-element lists below are written for exactly this many tracks.
    ASSERT_EQ(tracks.size(), 5);
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        EXPECT_EQ(sheet.builtInRows()[i]->firstLine(), tracks[i].mood);
        EXPECT_EQ(sheet.builtInRows()[i]->secondLine(), tracks[i].title + " — " + tracks[i].artist);
    }
    // Parentheses give five false entries; braces would be read as a list of elements.
    EXPECT_EQ(marks(sheet.builtInRows()), QList<bool>(5, false));
    EXPECT_TRUE(sheet.ownRows().isEmpty());

    sheet.builtInRows()[2]->click();
    EXPECT_EQ(model.choices().music, EditorMusicTrack::bundled(tracks[2]));
    EXPECT_EQ(marks(sheet.builtInRows()), (QList<bool>{false, false, true, false, false}));
    // Clicking the chosen row keeps it; the sheet stays open and the sound mode is untouched.
    sheet.builtInRows()[2]->click();
    EXPECT_EQ(model.choices().music, EditorMusicTrack::bundled(tracks[2]));
    EXPECT_EQ(model.choices().musicMode, Soundtrack::Mode::Original);

    // A choice made elsewhere moves the mark.
    EditorChoices choices = model.choices();
    choices.music.reset();
    model.setChoices(choices);
    EXPECT_EQ(marks(sheet.builtInRows()), QList<bool>(5, false));
}

TEST(EditorMusicSheetTest, ImportsOneAudioFileOnce)
{
    EditorModel model(quietServices());
    EditorMusicSheet sheet(model);
    // The path need not exist: the test creates no such file, and the sheet takes the name as
    // given.
    sheet.importFile(QString("/music/Song.mp3"));
    ASSERT_EQ(sheet.ownRows().size(), 1);
    EXPECT_EQ(sheet.ownRows()[0]->firstLine(), "Song");
    EXPECT_EQ(sheet.ownRows()[0]->secondLine(), "Song.mp3");
    EXPECT_TRUE(sheet.ownRows()[0]->isChecked());
    EXPECT_EQ(model.choices().music, EditorMusicTrack::own("/music/Song.mp3"));

    // Moves the choice away first, so importing the same path again has to choose it anew without
    // adding a second row.
    sheet.builtInRows()[0]->click();
    sheet.importFile(QString("/music/Song.mp3"));
    EXPECT_EQ(sheet.ownRows().size(), 1);
    EXPECT_EQ(model.choices().music, EditorMusicTrack::own("/music/Song.mp3"));
    EXPECT_FALSE(sheet.builtInRows()[0]->isChecked());

    // A cancelled import, or a file that is no audio, changes nothing.
    sheet.importFile(std::nullopt);
    sheet.importFile(QString("/music/notes.txt"));
    sheet.importFile(QString("/music/clip.mp4"));
    EXPECT_EQ(sheet.own(), QStringList{"/music/Song.mp3"});
    EXPECT_EQ(model.choices().music, EditorMusicTrack::own("/music/Song.mp3"));

    sheet.importFile(QString("/music/Other Tune.flac"));
    EXPECT_EQ(sheet.own(), (QStringList{"/music/Song.mp3", "/music/Other Tune.flac"}));
    EXPECT_EQ(marks(sheet.ownRows()), (QList<bool>{false, true}));
}

TEST(EditorMusicSheetTest, ReopeningListsOnlyTheChosenOwnFile)
{
    EditorModel model(quietServices());
    {
        // This sheet ends with the block, so what the next one shows can come from the model
        // alone. The model holds one track, the last import, and A.mp3 is gone with the sheet that
        // listed it.
        EditorMusicSheet first(model);
        first.importFile(QString("/music/A.mp3"));
        first.importFile(QString("/music/B.wav"));
    }
    EditorMusicSheet again(model);
    EXPECT_EQ(again.own(), QStringList{"/music/B.wav"});
    ASSERT_EQ(again.ownRows().size(), 1);
    EXPECT_TRUE(again.ownRows()[0]->isChecked());

    // With a built-in track chosen the model no longer names an own file, so a third sheet starts
    // without own rows.
    again.builtInRows()[1]->click();
    EditorMusicSheet third(model);
    EXPECT_TRUE(third.own().isEmpty());
    EXPECT_TRUE(third.builtInRows()[1]->isChecked());
}

TEST(EditorMusicSheetTest, DoneAndTheImporter)
{
    EditorModel model(quietServices());
    EditorMusicSheet sheet(model);
    sheet.show();
    EXPECT_EQ(sheet.width(), 400);
    QSignalSpy accepted(&sheet, &QDialog::accepted);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the count can be read right away.
    QCoreApplication::sendEvent(&sheet, &enter);
    EXPECT_EQ(accepted.count(), 1);

    // Returns the open dialog instead of waiting for it, which lets the test inspect and close it.
    QFileDialog* importer = sheet.openImporter();
    EXPECT_EQ(importer->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(importer->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(importer->nameFilters().first().contains("*.mp3"));
    EXPECT_TRUE(importer->nameFilters().first().contains("*.opus"));
    // Matches importFile, which ignores a path ending in .mp4.
    EXPECT_FALSE(importer->nameFilters().first().contains("*.mp4"));
    importer->reject();
    EXPECT_EQ(model.choices().music, std::nullopt);
}

// The own file may lie in a private folder: choosing it through the importer keeps the folder
// nowhere, neither in Qt's dialog settings under the config folder nor as where the next file
// dialog of the program opens.
TEST(EditorMusicSheetTest, AnOwnFileFromAPrivateFolderLeavesNoTraceOfTheFolder)
{
    test::TempDir place;
    // A real file, since the importer accepts existing files and the dialog has to find it.
    const QString song = place.write("Diaries/voice-memo.mp3", "x");
    EditorModel model(quietServices());
    EditorMusicSheet sheet(model);
    sheet.show();

    QFileDialog* importer = sheet.openImporter();
    // The directory comes first because the name selected next is relative to it.
    importer->setDirectory(place.file("Diaries"));
    importer->selectFile("voice-memo.mp3");
    test::pressAccept(*importer);
    EXPECT_EQ(model.choices().music, EditorMusicTrack::own(song));
    EXPECT_EQ(sheet.own(), QStringList{song});
    test::expectNoTraceOfPlace(place.path());
}
