/*
 * Tests the About, Help and Legal windows together with the version texts and the save dialog
 * behind them. The windows reach the desktop through a set of hooks, which most window tests
 * replace with a recorder: it notes links and errors and answers the save question with a path the
 * test has set. One test runs the real hook and answers its file dialog by hand. Windows that open
 * one another are made through a registry, the others directly. Expected versions are read from
 * the project's build file, not from the code under test.
 */
#include "shell/AboutView.h"
#include "shell/AppInfo.h"
#include "shell/HelpView.h"
#include "shell/LegalDocumentReader.h"
#include "shell/LegalDocuments.h"
#include "shell/LegalView.h"
#include "shell/ShellWindowHooks.h"
#include "shell/ShellWindows.h"
#include "shell/WindowRegistry.h"
#include "ProjectVersion.h"
#include "support/FileDialogTraces.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// Hooks that record what the windows ask of the desktop.
struct RecordedHooks {
    std::vector<QUrl> openedUrls;
    std::vector<std::pair<QString, QString>> errors;
    QString savePath; // what the "dialog" answers; empty: cancelled
    QString proposedName;

    // The lambdas point back to this recorder, so it must outlive the windows that hold them and
    // must not be moved. savePath is read at the moment of asking, so a test can change the answer
    // after the window is built.
    ShellWindowHooks hooks()
    {
        ShellWindowHooks result;
        result.openUrl = [this](const QUrl& url) { openedUrls.push_back(url); };
        result.chooseSavePath = [this](const QString& proposed) {
            proposedName = proposed;
            return savePath;
        };
        result.showError = [this](const QString& title, const QString& message) { errors.emplace_back(title, message); };
        return result;
    }
};

TEST(AppInfo, VersionLineAndItsFallbacks)
{
    EXPECT_EQ(AppInfo::versionLine(QStringLiteral("2.3"), QStringLiteral("57")), QStringLiteral("Version 2.3 (57) · Beta"));
    struct Case {
        const char* projectVersion;
        const char* shortVersion;
        const char* buildNumber;
    };
    for (const Case& c : {Case{"", "1.0", "1"}, Case{"4", "4", "1"}, Case{"0.1.0", "0.1.0", "1"}, Case{"2.3.0.57", "2.3.0", "57"}}) {
        const AppInfo::VersionTexts texts = AppInfo::versionTexts(QString::fromLatin1(c.projectVersion));
        EXPECT_EQ(texts.shortVersion, QString::fromLatin1(c.shortVersion)) << c.projectVersion;
        EXPECT_EQ(texts.buildNumber, QString::fromLatin1(c.buildNumber)) << c.projectVersion;
    }
    EXPECT_EQ(AppInfo::betaNotice(),
              QStringLiteral("Olvex Varnel Media Player is in beta — it works, and it is still being shaped. If something "
                             "breaks, tell us at support@olvexworks.com."));
}

TEST(AppInfo, TheVersionIsTheProjectVersionOfTheBuild)
{
    // Read from the build file itself, so a version that never reached the compiled program shows
    // up as a difference.
    const QString project = test::projectVersionInCMakeLists();
    ASSERT_FALSE(project.isEmpty());
    EXPECT_EQ(AppInfo::projectVersion(), project);
    EXPECT_EQ(AppInfo::shortVersion(), AppInfo::versionTexts(project).shortVersion);
    EXPECT_EQ(AppInfo::buildNumber(), AppInfo::versionTexts(project).buildNumber);
    // 1.0 is what an empty project version turns into, so seeing it here would mean that the build
    // passed none on.
    EXPECT_NE(AppInfo::shortVersion(), QStringLiteral("1.0")) << "the fallback, not the build's version";
}

TEST(AboutView, ShowsTheVersionAndOpensTheLinks)
{
    RecordedHooks recorded;
    WindowRegistry registry;
    ShellWindowHooks hooks = recorded.hooks();
    // The Legal button opens its window through the registry, so the test takes About from there
    // too and can look up what the button opened.
    registerShellWindows(registry, hooks);

    auto* about = qobject_cast<QWidget*>(registry.open(QStringLiteral("about")));
    ASSERT_NE(about, nullptr);
    auto* view = dynamic_cast<AboutView*>(about);
    // The registry hands out a general object; the cast proves that it is the About window and
    // gives access to its controls.
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Olvex Varnel Media Player"));
    EXPECT_EQ(view->width(), AboutView::kWidth);
    EXPECT_EQ(view->versionLabel()->text(),
        AppInfo::versionLine(AppInfo::versionTexts(test::projectVersionInCMakeLists()).shortVersion,
            AppInfo::versionTexts(test::projectVersionInCMakeLists()).buildNumber));

    view->websiteButton()->click();
    view->supportButton()->click();
    // Fatal, because the lines below index the list.
    ASSERT_EQ(recorded.openedUrls.size(), 2u);
    EXPECT_EQ(recorded.openedUrls[0], QUrl(QStringLiteral("https://olvexworks.com")));
    EXPECT_EQ(recorded.openedUrls[1], QUrl(QStringLiteral("mailto:support@olvexworks.com")));
    EXPECT_EQ(view->websiteButton()->text(), QStringLiteral("olvexworks.com"));

    // "Legal" twice: one Legal window, shown.
    view->legalButton()->click();
    // The pointer is kept to compare identity: after the second click the registry must still hold
    // this very window, not a new one with the same title.
    QWidget* legal = registry.window(QStringLiteral("legal"));
    ASSERT_NE(legal, nullptr);
    view->legalButton()->click();
    EXPECT_EQ(registry.window(QStringLiteral("legal")), legal);
    EXPECT_TRUE(legal->isVisible());
    EXPECT_EQ(legal->windowTitle(), QStringLiteral("Olvex Varnel Media Player — Legal"));
}

TEST(AboutView, TheIconIsLeftOutWithoutAnApplicationIcon)
{
    // The icon belongs to the whole application, so it is put aside here and set again at the end
    // for the tests that follow.
    const QIcon saved = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon());
    {
        // A view of its own for each icon, since the label is either made or left out when the
        // window is built.
        AboutView view{ShellWindowHooks{}};
        EXPECT_EQ(view.iconLabel(), nullptr);
    }
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(pixmap));
    {
        AboutView view{ShellWindowHooks{}};
        ASSERT_NE(view.iconLabel(), nullptr);
        // The pixmap is 32 by 32, so the label's 84 by 84 is its own fixed size and not that of
        // the image.
        EXPECT_EQ(view.iconLabel()->size(), QSize(84, 84));
    }
    QApplication::setWindowIcon(saved);
}

TEST(ShellWindowHooks, SavingStartsInTheDocumentsFolderOrElseHome)
{
    test::TempDir dir;
    const test::ScopedEnv home("HOME", dir.file("home"));
    // Redirected along with HOME, because the folder list read below lives in the config folder;
    // otherwise the settings of whoever runs the test would decide the answer.
    const test::ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));
    QDir().mkpath(dir.file("home"));
    EXPECT_EQ(documentsSaveFolder(), dir.file("home")) << "no ~/Documents: home, never the working folder";

    QDir().mkpath(dir.file("home/Documents"));
    EXPECT_EQ(documentsSaveFolder(), dir.file("home/Documents"));

    // The XDG user folder wins where the user moved it.
    QDir().mkpath(dir.file("config"));
    QDir().mkpath(dir.file("home/Papers"));
    QFile dirs(dir.file("config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // The format of the XDG user folder file, in which $HOME stands for the home folder set above.
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    // Closing writes out the buffered line, which must be on disk before the folder is asked for
    // again.
    dirs.close();
    // Documents still exists at this point, so the answer shows that the listed folder goes before
    // it.
    EXPECT_EQ(documentsSaveFolder(), dir.file("home/Papers"));
}

// "Save Documents…" over the desktop proposes the name in the documents folder and answers the
// path chosen; where the user went to save (a private folder too) is kept nowhere.
TEST(ShellWindowHooks, SavingIntoAPrivateFolderLeavesNoTraceOfIt)
{
    test::TempDir place;
    QDir().mkpath(place.file("Diaries"));
    const QString proposed = QStringLiteral("Olvex Varnel Media Player — Terms VARNEL-EULA-2026-11-10.txt");
    // Set up before the call that opens the dialog, since that call returns only when the dialog
    // has been answered.
    test::whenFileDialogShows([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Save Documents");
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog.nameFilters(), QStringList{"Plain text (*.txt)"});
        EXPECT_EQ(dialog.selectedFiles().value(0), QDir(documentsSaveFolder()).filePath(proposed));
        // Moves away from the proposed folder first, so that the name is then selected in the
        // private one.
        dialog.setDirectory(place.file("Diaries"));
        dialog.selectFile(proposed);
        test::pressAccept(dialog);
    });
    EXPECT_EQ(desktopWindowHooks(nullptr).chooseSavePath(proposed), place.file("Diaries/" + proposed));
    // Checked after the dialog has closed, so that whatever it stores on closing is covered as
    // well.
    test::expectNoTraceOfPlace(place.path());
}

TEST(HelpView, TwelveSectionsOnAPageThatScrollsOnlyDownwards)
{
    QStringList headlines;
    for (const HelpSection& section : helpSections())
        headlines.append(section.headline);
    EXPECT_EQ(headlines, (QStringList{QStringLiteral("Getting around"), QStringLiteral("Library"),
                                      QStringLiteral("Picking up where you left off"), QStringLiteral("Sound"),
                                      QStringLiteral("Video"), QStringLiteral("Radio"),
                                      QStringLiteral("Convert, Trim and Join"), QStringLiteral("Watching on your phone"),
                                      QStringLiteral("Menu bar"), QStringLiteral("Formats"),
                                      QStringLiteral("Secure Mode & the Vault"), QStringLiteral("Vault recovery")}));

    HelpView view;
    view.show();
    // Lets the layout run, as the sizes and scroll ranges below mean nothing before that.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.size(), QSize(480, 520));
    QScrollArea* scroll = view.scrollArea();
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    // Every text wraps inside the page: none is wider than the viewport.
    const QList<QLabel*> labels = scroll->widget()->findChildren<QLabel*>();
    // One label for the page and two for each section: with twelve sections that makes 25. A
    // section that lost its text would change the count.
    EXPECT_EQ(labels.size(), 1 + 2 * helpSections().size());
    for (const QLabel* label : labels)
        EXPECT_LE(label->geometry().right(), scroll->viewport()->width()) << label->text().left(30).toStdString();

    // Closed and opened again, the page is back at the top.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // The page is at its very end when it is closed, so a position of zero afterwards can only
    // come from the reopening.
    view.close();
    view.show();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

class LegalViewTest : public ::testing::Test {
protected:
    test::TempDir m_dir;
    RecordedHooks m_recorded;
};

TEST_F(LegalViewTest, OpensOnTheLicenceAndTheScheduleEndsIt)
{
    LegalView view(m_recorded.hooks());
    EXPECT_EQ(view.size(), QSize(620, 520));
    EXPECT_EQ(view.reader()->selection(), LegalDocuments::Document::Licence);
    const QString licence = view.reader()->textView()->toPlainText();
    EXPECT_TRUE(licence.startsWith(QStringLiteral(
        "Olvex Varnel Media Player — End User Licence Agreement and Product Schedule")));

    view.reader()->setSelection(LegalDocuments::Document::Schedule);
    const QString schedule = view.reader()->textView()->toPlainText();
    // The licence text carries the schedule at its end after a blank line, so the separate
    // schedule must be that same text word for word.
    EXPECT_TRUE(licence.endsWith(QStringLiteral("\n\n") + schedule));

    // Closed and opened again, the window starts on the licence once more.
    view.show();
    view.close();
    // The schedule was still selected before the closing, so this proves a reset and not merely
    // the first state.
    view.show();
    EXPECT_EQ(view.reader()->selection(), LegalDocuments::Document::Licence);

    view.supportButton()->click();
    ASSERT_EQ(m_recorded.openedUrls.size(), 1u);
    EXPECT_EQ(m_recorded.openedUrls[0].scheme(), QStringLiteral("mailto"));
}

TEST_F(LegalViewTest, SavingWritesTheThreeTextsExactlyAndReplacesAnOlderFile)
{
    // The file exists before the save and has other content. The whole file is compared below, so
    // any remainder of the old text would fail the test.
    m_recorded.savePath = m_dir.write(QStringLiteral("terms.txt"), "an older file that is much longer than nothing");
    LegalView view(m_recorded.hooks());
    view.saveButton()->click();

    EXPECT_EQ(m_recorded.proposedName, QStringLiteral("Olvex Varnel Media Player — Terms VARNEL-EULA-2026-11-10.txt"));
    QFile saved(m_recorded.savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString separator = QStringLiteral("\n\n==========\n\n");
    using LegalDocuments::Document;
    // The order is licence, privacy, notices. The schedule is not saved separately, because the
    // licence already ends with it.
    EXPECT_EQ(saved.readAll(), (LegalDocuments::text(Document::Licence) + separator + LegalDocuments::text(Document::Privacy)
                                + separator + LegalDocuments::text(Document::Notices))
                                   .toUtf8());
    EXPECT_TRUE(m_recorded.errors.empty());
}

TEST_F(LegalViewTest, CancellingWritesNothingAndAFailedSaveSaysWhy)
{
    LegalView view(m_recorded.hooks());
    // savePath is still empty here, which the window takes as a cancelled dialog: it reports
    // failure to the caller but shows no error.
    EXPECT_FALSE(view.saveDocuments()); // cancelled: the dialog answered no path
    EXPECT_TRUE(m_recorded.errors.empty());

    // A folder where the file should go cannot be made: its parent is a plain file.
    const QString blocker = m_dir.write(QStringLiteral("blocker"), "x");
    // The window was built earlier, but the recorder is asked anew on each save, so the new path
    // counts.
    m_recorded.savePath = blocker + QStringLiteral("/terms.txt");
    EXPECT_FALSE(view.saveDocuments());
    ASSERT_EQ(m_recorded.errors.size(), 1u);
    EXPECT_EQ(m_recorded.errors[0].first, QStringLiteral("Couldn't save the documents"));
    EXPECT_FALSE(m_recorded.errors[0].second.isEmpty());

    // A folder standing at the chosen name stays as it was.
    const QString taken = m_dir.write(QStringLiteral("taken/inside.txt"), "kept");
    // The path of the folder that holds inside.txt, so the save is asked to write a file where a
    // folder stands.
    m_recorded.savePath = QFileInfo(taken).path();
    EXPECT_FALSE(view.saveDocuments());
    // Two in all: one from the blocked folder above and one from this attempt. The cancelled save
    // added none.
    EXPECT_EQ(m_recorded.errors.size(), 2u);
    QFile kept(taken);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The file inside proves that the folder was neither replaced nor emptied by the failed save.
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
}

} // namespace
} // namespace varnel
