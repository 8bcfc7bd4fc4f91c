// The kit's file dialog: what its open, save and folder functions give back, and what they keep
// of the folders browsed (nothing).

#include "sharedui/OlvexFileDialog.h"
#include "support/FileDialogTraces.h"
#include "support/TempDir.h"

#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>

namespace olvex {
namespace {

namespace vt = varnel::test;

struct DialogCase {
    const char* kind;
    QFileDialog::FileMode mode;
    QFileDialog::AcceptMode acceptMode;
    // Calls the kit function with `start` as its folder; the answer as a list.
    std::function<QStringList(const QString& start)> run;
    // What the user picks in `folder` before pressing the accept button.
    std::function<void(QFileDialog& dialog)> pick;
    QStringList answerInFolder; // relative to the folder browsed into
};

const QList<DialogCase>& dialogCases()
{
    static const QList<DialogCase> cases{
        {"open", QFileDialog::ExistingFiles, QFileDialog::AcceptOpen,
         [](const QString& start) {
             return OlvexFileDialog::chooseOpenFiles(nullptr, "Open Lists", start, "Lists (*.m3u);;All files (*)");
         },
         [](QFileDialog& dialog) { dialog.selectFile("\"a.m3u\" \"b.m3u\""); }, {"a.m3u", "b.m3u"}},
        {"save", QFileDialog::AnyFile, QFileDialog::AcceptSave,
         [](const QString& start) {
             return QStringList{OlvexFileDialog::chooseSavePath(nullptr, "Save Card", QDir(start).filePath("Card.txt"))};
         },
         [](QFileDialog& dialog) { dialog.selectFile("Card.txt"); }, {"Card.txt"}},
        {"folder", QFileDialog::Directory, QFileDialog::AcceptOpen,
         [](const QString& start) { return QStringList{OlvexFileDialog::chooseFolder(nullptr, "Pick a Disk", start)}; },
         [](QFileDialog&) {}, {""}},
    };
    return cases;
}

QString savedLastFolder()
{
    QSettings saved(QSettings::UserScope, QStringLiteral("QtProject"));
    return saved.value(QStringLiteral("FileDialog/lastVisited")).toUrl().toLocalFile();
}

// Each kind answers what the user chose, in the dialog's own terms; afterwards the folder the
// user went into is nowhere under the config folder, and what a plain dialog saved before is
// still saved and still where the next dialog opens.
TEST(OlvexFileDialog, AnswersTheChoiceAndKeepsOnlyWhatWasSavedBefore)
{
    vt::TempDir place;
    const QString diaries = place.file("Diaries");
    place.write("Diaries/a.m3u", "#EXTM3U\n");
    place.write("Diaries/b.m3u", "#EXTM3U\n");
    vt::TempDir elsewhere;
    const QString music = elsewhere.file("Music");
    QDir().mkpath(music);
    {
        QFileDialog plain(nullptr, "Plain", music);
        plain.setOption(QFileDialog::DontUseNativeDialog);
    }
    ASSERT_EQ(savedLastFolder(), music) << "Qt's own dialog saves where it was";

    for (const DialogCase& c : dialogCases()) {
        SCOPED_TRACE(c.kind);
        vt::whenFileDialogShows([&](QFileDialog& dialog) {
            EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_EQ(dialog.fileMode(), c.mode);
            EXPECT_EQ(dialog.acceptMode(), c.acceptMode);
            EXPECT_EQ(dialog.directory().absolutePath(), music);
            dialog.setDirectory(diaries);
            c.pick(dialog);
            vt::pressAccept(dialog);
        });
        QStringList expected;
        for (const QString& name : c.answerInFolder)
            expected << (name.isEmpty() ? diaries : QDir(diaries).filePath(name));
        EXPECT_EQ(c.run(music), expected);
        vt::expectNoTraceOfPlace(place.path());
        EXPECT_EQ(savedLastFolder(), music);
        QFileDialog next(nullptr, "Next");
        next.setOption(QFileDialog::DontUseNativeDialog);
        EXPECT_EQ(next.directory().absolutePath(), music) << "the next dialog opens where the plain one was";
    }
}

// The saved last folder may be gone (a drive unplugged, a folder deleted): the dialog can't go
// back there, yet the folder browsed must not take its place, and the saved one stays saved.
TEST(OlvexFileDialog, ASavedLastFolderThatIsGoneStaysSavedAndTheBrowsedOneIsStillForgotten)
{
    vt::TempDir place;
    const QString diaries = place.file("Diaries");
    place.write("Diaries/a.m3u", "#EXTM3U\n");
    vt::TempDir elsewhere;
    const QString gone = elsewhere.file("Unplugged");
    QDir().mkpath(gone);
    {
        QFileDialog plain(nullptr, "Plain", gone);
        plain.setOption(QFileDialog::DontUseNativeDialog);
    }
    ASSERT_TRUE(QDir(gone).removeRecursively());
    ASSERT_EQ(savedLastFolder(), gone);

    vt::whenFileDialogShows([&](QFileDialog& dialog) {
        dialog.setDirectory(diaries);
        dialog.selectFile("a.m3u");
        vt::pressAccept(dialog);
    });
    EXPECT_EQ(OlvexFileDialog::chooseOpenFiles(nullptr, "Open Lists", QString(), "Lists (*.m3u)"),
              QStringList{QDir(diaries).filePath("a.m3u")});
    EXPECT_EQ(savedLastFolder(), gone);
    vt::expectNoTraceOfPlace(place.path());
}

TEST(OlvexFileDialog, CancellingAnswersNothing)
{
    for (const DialogCase& c : dialogCases()) {
        SCOPED_TRACE(c.kind);
        vt::whenFileDialogShows([](QFileDialog& dialog) { dialog.reject(); });
        const QStringList answer = c.run(QDir::homePath());
        EXPECT_TRUE(answer.isEmpty() || answer == QStringList{QString()}) << answer.join(", ").toStdString();
    }
}

} // namespace
} // namespace olvex
