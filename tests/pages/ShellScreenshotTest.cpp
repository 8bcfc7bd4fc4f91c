// Renders the main window as a user meets it, for review: the workspace shell over a
// generated library with a song playing, on the History page, with the command palette open,
// and with the Tools sheet; and the legal acceptance view of a first start. The PNGs go to
// <build>/tests/pages/screens/.
#include "PagesTestSupport.h"
#include "pages/HistoryPage.h"
#include "shell/CommandPaletteView.h"
#include "shell/LegalAcceptanceModel.h"
#include "shell/LegalAcceptanceView.h"
#include "shell/ToolSetupView.h"
#include "shell/WorkspaceRouter.h"
#include "shell/WorkspaceShellView.h"
#include "sharedui/OlvexTheme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// The folder sits beside the test binary. mkpath also succeeds when the folder is already there,
// so each picture can call this again.
QString screensFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
    QDir().mkpath(folder);
    return folder;
}

// Saves the widget's picture and checks that it shows something: many distinct colours.
void saveAndCheck(QWidget& widget, const QString& name)
{
    // Lets the kit's selection and hover easings (0.12 s) finish.
    QTest::qWait(250);
    const QImage image = widget.grab().toImage();
    const QString path = screensFolder() + QLatin1Char('/') + name;
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    // Reads every seventh pixel in both directions, which keeps the check quick: a picture of 1200
    // by 780 pixels gives 172 × 112 = 19264 samples. More than 40 different colours among them
    // pass.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 40) << name.toStdString() << " looks blank";
}

class ShellScreenshotTest : public ::testing::Test {
protected:
    // Runs once, before the suite's first test, so both tests draw with the same dark policy and
    // gold signature. It dereferences qApp, so the application object must exist by then.
    static void SetUpTestSuite()
    {
        olvex::OlvexAppearance::setPolicy(olvex::OlvexAppearancePolicy::darkOnly);
        olvex::OlvexTheme::setSignature(olvex::OlvexSignature::gold);
        olvex::OlvexTheme::apply(*qApp);
    }
};

TEST_F(ShellScreenshotTest, ShellWithALibraryAndAPlayingSong)
{
    ASSERT_TRUE(pagesMedia().made);
    ShellHarness shell;
    ASSERT_TRUE(scanInto(shell.library, 10));
    const QStringList songs = pagesMedia().songs;
    // The index 4 needs at least five generated songs. Songs 4, 2 and 0 are recorded first, then a
    // video, then song 1, which is also the song started below.
    for (const QString& path : {songs[4], songs[2], songs[0]})
        shell.history.record(path, PlayHistoryEntry::Kind::Music);
    shell.history.record(pagesMedia().videos[0], PlayHistoryEntry::Kind::Video);
    shell.history.updatePosition(pagesMedia().videos[0], 42);
    shell.history.record(songs[1], PlayHistoryEntry::Kind::Music);
    // Fills one tool's row by hand, so the sheet has a found tool with a path and a version to
    // draw without looking for one on this machine.
    shell.tools.rowList[1].status = ToolFound{"/usr/bin/ffprobe", "system", "ffprobe version 6.1.1"};
    // The factory keeps a reference to the shell. The shell is declared before the window, so it
    // is destroyed after it and after the pages inside.
    shell.pages.registerPage(QStringLiteral("now-playing.history"), [&shell](const WorkspacePageContext& context) -> QWidget* {
        return new HistoryPage(*context.library, shell.history, *context.links->secure);
    });

    const std::optional<Track> playing = shell.library.track(songs[1]);
    ASSERT_TRUE(playing.has_value());
    shell.player->play({*playing}, 0);

    // The models are handed over as plain pointers into the shell, which stays the owner.
    WorkspaceShellView::Models models;
    models.library = &shell.library;
    models.player = shell.player.get();
    models.hub = shell.hub.get();
    models.defaults = &shell.defaults;
    models.links = shell.links();
    models.pages = &shell.pages;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Olvex Varnel Media Player"));
    // Created without a parent: setCentralWidget makes the window its owner, so nothing here
    // deletes it.
    auto* view = new WorkspaceShellView(models);
    window.setCentralWidget(view);
    window.resize(1200, 780);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view->router().open(QStringLiteral("now-playing"), QStringLiteral("now-playing.history"));
    settle();
    ASSERT_EQ(shell.player->state(), PlaybackState::Playing);
    saveAndCheck(window, QStringLiteral("shell-history.png"));

    view->router().open(QStringLiteral("library"));
    saveAndCheck(window, QStringLiteral("shell-library.png"));
    view->router().togglePalette();
    settle();
    ASSERT_NE(view->palette(), nullptr);
    QTest::keyClicks(view->palette()->searchField(), QStringLiteral("a"));
    saveAndCheck(window, QStringLiteral("shell-palette.png"));
    // Closes the palette before the Tools sheet comes up. Setting the state, rather than toggling
    // it, gives a closed palette whatever its state was.
    view->router().setPaletteOpen(false);

    view->presentToolsSheet();
    settle();
    ASSERT_NE(view->toolsSheet(), nullptr);
    // This sheet is pictured alone, not inside the window, so it first takes the size its content
    // asks for.
    view->toolsSheet()->adjustSize();
    saveAndCheck(*view->toolsSheet(), QStringLiteral("tools-sheet.png"));
}

TEST_F(ShellScreenshotTest, LegalAcceptanceOnAFirstStart)
{
    // A new folder holds no defaults file, so no earlier acceptance can be read. It is declared
    // first and therefore outlives the defaults that use it.
    TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    LegalAcceptanceModel model(defaults);
    QMainWindow window;
    auto* view = new LegalAcceptanceView(model, LegalAcceptanceView::Hooks{});
    window.setCentralWidget(view);
    window.resize(980, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    saveAndCheck(window, QStringLiteral("legal-acceptance.png"));
}

} // namespace
