#include "ShellTestSupport.h"
#include "convert/ConvertModel.h"
#include "convert/ConvertPage.h"
#include "editor/EditorPage.h"
#include "platform/media/TestPlayer.h"
#include "secure/SecureMode.h"
#include "shell/ActivityRailView.h"
#include "shell/AppNotifications.h"
#include "shell/CommandPaletteView.h"
#include "shell/MainWindowSize.h"
#include "shell/StatusBarView.h"
#include "shell/ToolSetupView.h"
#include "shell/WorkspaceMenu.h"
#include "shell/WorkspaceRouter.h"
#include "shell/WorkspaceShellView.h"
#include "sharedui/OlvexActivityRail.h"
#include "sharedui/OlvexSegmentBar.h"
#include "sharedui/OlvexStatusBar.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// Pages that say which segment they are, so a test can read what the shell shows.
class NamedPage final : public QLabel {
public:
    // The object name is what shownPage() reads; the label text only makes the page recognisable
    // on screen.
    explicit NamedPage(const QString& segmentID)
        : QLabel(segmentID)
    {
        setObjectName(segmentID);
    }
};

class WorkspaceShellViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registers a builder for each catalogue segment except convert.main. That gap lets one
        // test see the empty state and another register a real editor there.
        for (const Workspace& workspace : workspaceCatalogue()) {
            for (const WorkspaceSegment& segment : workspace.segments) {
                if (segment.id == QLatin1String("library.albums")) {
                    shell.pages.registerPage(segment.id, [](const WorkspacePageContext& context) -> QWidget* {
                        // The albums page drills down through the context.
                        auto* page = new NamedPage(QStringLiteral("library.albums"));
                        page->setProperty("drillDown", QVariant::fromValue<void*>(nullptr));
                        // Keeps the callback of the albums page built last, so a test has to show
                        // that page before it calls drill.
                        drill = context.drillDown;
                        return page;
                    });
                } else if (segment.id != QLatin1String("convert.main")) {
                    // The builder runs later, when the page is first shown, so it holds its own
                    // copy of the id rather than a reference into the loop.
                    const QString id = segment.id;
                    shell.pages.registerPage(id, [id](const WorkspacePageContext&) -> QWidget* { return new NamedPage(id); });
                }
            }
        }
    }

    // The default arguments hold only a program name, so the shell starts on library. The models
    // are plain pointers into the fixture; a view made here has to be gone before the fixture is.
    std::unique_ptr<WorkspaceShellView> makeView(QStringList arguments = {QStringLiteral("varnel")})
    {
        WorkspaceShellView::Models models;
        models.library = &shell.library;
        models.player = shell.player.get();
        models.hub = shell.hub.get();
        models.defaults = &shell.defaults;
        models.links = shell.links();
        // Replaces the harness's link with a counter, after links() has filled in the rest.
        models.links.openSettings = [this] { ++settingsOpened; };
        models.pages = &shell.pages;
        models.launchArguments = std::move(arguments);
        return std::make_unique<WorkspaceShellView>(std::move(models));
    }

    // Clicks the rail item of `workspaceID`.
    static void clickRail(WorkspaceShellView& view, const QString& workspaceID)
    {
        // Buttons and items are matched by position, so both lists must have the same order. An id
        // that is not in the rail clicks nothing, and the failure shows only in the caller's next
        // check.
        const QList<QWidget*> buttons = view.railView()->rail()->itemButtons();
        const QList<olvex::OlvexRailItem> items = view.railView()->rail()->items();
        for (int index = 0; index < items.size(); ++index) {
            if (items[index].id == workspaceID)
                QTest::mouseClick(buttons[index], Qt::LeftButton);
        }
        settle();
    }
    static void clickSegment(WorkspaceShellView& view, const QString& segmentID)
    {
        // Pairs pills with segments by position, as clickRail() does. Only the workspace on show
        // has its segments in the bar, so select the workspace first.
        const QList<QWidget*> pills = view.segmentBar()->pills();
        const QList<olvex::OlvexSegment> segments = view.segmentBar()->segments();
        for (int index = 0; index < segments.size(); ++index) {
            if (segments[index].id == segmentID)
                QTest::mouseClick(pills[index], Qt::LeftButton);
        }
        settle();
    }
    // With no page this gives an empty string, so a comparison fails cleanly instead of
    // dereferencing null.
    static QString shownPage(const WorkspaceShellView& view) { return view.currentPage() ? view.currentPage()->objectName() : QString(); }

    ShellHarness shell;
    // Counts calls of the settings link that makeView() installs.
    int settingsOpened = 0;
    static inline std::function<void(const QString&)> drill;
};

TEST_F(WorkspaceShellViewTest, RailShowsEachWorkspaceOnItsRememberedPageAndTheSegmentHeaderOnlyWhereThereAreTwo)
{
    auto view = makeView();
    view->resize(1100, 700);
    view->show();
    settle();
    EXPECT_EQ(shownPage(*view), QStringLiteral("library.folders"));
    EXPECT_TRUE(view->segmentHeader()->isVisible());
    EXPECT_EQ(view->segmentBar()->segments().size(), 5);

    // Moves library off its first segment, so the return to it at the end of the loop can tell a
    // remembered page from the default one.
    clickSegment(*view, QStringLiteral("library.artists"));
    EXPECT_EQ(shownPage(*view), QStringLiteral("library.artists"));

    struct Step {
        const char* workspace;
        const char* page;
        // Whether the segment header shows: false for playlists and effects, which have one
        // segment each, and true for now-playing with three and library with five.
        bool header;
    };
    // Library comes last on purpose: by then three other workspaces have been shown, and it must
    // still come back on artists.
    for (const Step& step : {Step{"playlists", "playlists.main", false}, Step{"effects", "effects.main", false},
                             Step{"now-playing", "now-playing.main", true}, Step{"library", "library.artists", true}}) {
        clickRail(*view, QString::fromLatin1(step.workspace));
        EXPECT_EQ(view->router().selectedWorkspaceID(), QString::fromLatin1(step.workspace));
        EXPECT_EQ(shownPage(*view), QString::fromLatin1(step.page)) << step.workspace;
        EXPECT_EQ(view->segmentHeader()->isVisible(), step.header) << step.workspace;
        EXPECT_EQ(view->railView()->rail()->selection(), QString::fromLatin1(step.workspace));
    }
    EXPECT_EQ(view->segmentBar()->selection(), QStringLiteral("library.artists"));
}

// A long list with an editable field: what a user leaves on a page (a scroll position, a
// selection, a typed text) must be there when they come back.
class StatefulPage final : public QScrollArea {
public:
    // Counts each construction in the caller's variable, which must outlive the page's constructor
    // call.
    explicit StatefulPage(int& builds)
    {
        ++builds;
        setObjectName(QStringLiteral("now-playing.history"));
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        field = new QLineEdit;
        layout->addWidget(field);
        // Two hundred rows make the column taller than the viewport; without that there would be
        // no scroll position to keep.
        for (int row = 0; row < 200; ++row)
            layout->addWidget(new QLabel(QStringLiteral("Row %1").arg(row)));
        // Comes after the layout is filled: a scroll area does not resize its widget by default,
        // so the column takes its size here. The scroll area also becomes its owner.
        setWidget(column);
    }
    QLineEdit* field;
};

TEST_F(WorkspaceShellViewTest, BuiltPagesSurviveWorkspaceSwitchesWithTheirState)
{
    int builds = 0;
    // Turns null when the page is deleted, so the test can tell a hidden page from a destroyed
    // one.
    QPointer<StatefulPage> built;
    // Takes the place of the builder SetUp() registered for this id. It captures locals by
    // reference, so they are declared before the view and outlive it.
    shell.pages.registerPage(QStringLiteral("now-playing.history"), [&](const WorkspacePageContext&) -> QWidget* {
        built = new StatefulPage(builds);
        return built;
    });
    auto view = makeView();
    view->resize(1100, 700);
    view->show();
    settle();
    view->router().open(QStringLiteral("now-playing"), QStringLiteral("now-playing.history"));
    settle();
    ASSERT_EQ(view->currentPage(), built.data());
    built->verticalScrollBar()->setValue(built->verticalScrollBar()->maximum() / 2);
    const int scrolled = built->verticalScrollBar()->value();
    // Guards the later comparison: if the page could not scroll, the position would be 0 before
    // and after, and the test would prove nothing.
    ASSERT_GT(scrolled, 0);
    built->field->setText(QStringLiteral("half-typed"));
    // Selects four characters from the start, "half" out of "half-typed".
    built->field->setSelection(0, 4);

    clickRail(*view, QStringLiteral("library"));
    EXPECT_EQ(shownPage(*view), QStringLiteral("library.folders"));
    ASSERT_FALSE(built.isNull()) << "the page is kept while another one shows";
    EXPECT_FALSE(built->isVisible());
    // Goes through a second workspace, so the page has to survive more than one switch before it
    // returns.
    clickRail(*view, QStringLiteral("playlists"));
    clickRail(*view, QStringLiteral("now-playing"));

    EXPECT_EQ(builds, 1);
    ASSERT_EQ(view->currentPage(), built.data());
    EXPECT_TRUE(built->isVisible());
    EXPECT_EQ(built->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(built->field->text(), QStringLiteral("half-typed"));
    EXPECT_EQ(built->field->selectedText(), QStringLiteral("half"));
}

TEST_F(WorkspaceShellViewTest, TheEditorSurvivesAVisitToLibraryAndEachReturnAppliesTheSwitches)
{
    ConvertModel::Services queue;
    // Does nothing and never reports back; the next line says ffmpeg is usable, so the test needs
    // no real tool.
    queue.provideFFmpeg = [](ConvertModel::Services::ToolDone) {};
    queue.ffmpegUsable = [] { return true; };
    ConvertModel convert(queue);
    // These go to the editor alone. The shell gets the default arguments and starts on library, so
    // the editor is built only when the convert rail item is clicked.
    const QStringList arguments{"varnel", "-editor-fixture", "/m/a.mp4", "/m/b.mp4", "-editor-mode", "Join"};
    int builds = 0;
    QPointer<EditorPage> editor;
    shell.pages.registerPage(QStringLiteral("convert.main"), [&](const WorkspacePageContext&) -> QWidget* {
        ++builds;
        return new ConvertPage(convert, [&](ConvertModel& model) {
            EditorPage::Services services;
            // Answers at once with an empty list, so no folder on disk is read.
            services.model.listFolders = [](const QStringList&, EditorModel::Services::FilesDone done) { done({}); };
            services.preview = EditorPreview::Services::system();
            // Must follow the assignment of system(), which would overwrite it. The cast to
            // TestPlayer further down relies on this factory.
            services.preview.makePlayer = [] { return std::make_unique<media::TestPlayer>(); };
            services.secure = &SecureMode::shared();
            services.launchArguments = [arguments] { return arguments; };
            editor = new EditorPage(model, services);
            return editor.data();
        });
    });
    auto view = makeView();
    view->resize(1320, 900);
    view->show();
    settle();
    clickRail(*view, QStringLiteral("convert"));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    // The two paths after "-editor-fixture" become the files, and "Join" the mode. These are the
    // starting values the edits below depart from.
    EXPECT_EQ(editor->model().files(), (QStringList{"/m/a.mp4", "/m/b.mp4"}));
    EXPECT_EQ(editor->model().mode(), EditorMode::Join);

    // The user's edit: another mode, a muted clip, an order of their own.
    editor->model().setMode(EditorMode::Crop);
    editor->model().toggleMute(QStringLiteral("/m/b.mp4"));
    // Moves the second file to the front: a, b becomes b, a.
    editor->model().move(1, 0);
    // A static cast, unchecked at run time; it holds because makePlayer above makes only
    // TestPlayer objects.
    auto& player = static_cast<media::TestPlayer&>(editor->preview().player());
    player.play();

    clickRail(*view, QStringLiteral("library"));
    ASSERT_TRUE(editor) << "kept while Library shows";
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(player.rate(), 0) << "leaving pauses the preview";

    clickRail(*view, QStringLiteral("convert"));
    // One build in all: the return shows the same page again, so what changes below comes from the
    // editor and not from a new one.
    EXPECT_EQ(builds, 1);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    // The switches run again, but files already listed are not added, so there are two and not
    // four, still in the user's order.
    EXPECT_EQ(editor->model().files(), (QStringList{"/m/b.mp4", "/m/a.mp4"})) << "the fixture is not listed twice";
    EXPECT_TRUE(editor->model().mutedClips().contains(QStringLiteral("/m/b.mp4")));
    // The mode does not survive as the order and the mute do: Crop was set before leaving, and the
    // switch puts Join back.
    EXPECT_EQ(editor->model().mode(), EditorMode::Join) << "the return applied the switches again";
}

TEST_F(WorkspaceShellViewTest, PageWithoutABuilderShowsAnHonestEmptyState)
{
    auto view = makeView();
    view->show();
    // The fixture registers no builder for convert.main, so the shell has to supply a page of its
    // own here.
    clickRail(*view, QStringLiteral("convert"));
    ASSERT_NE(view->currentPage(), nullptr);
    bool saysSo = false;
    // Searches all labels in the page, since the message may sit anywhere inside it.
    for (QLabel* label : view->currentPage()->findChildren<QLabel*>())
        saysSo = saysSo || label->text().contains(QStringLiteral("isn't part of this build"));
    EXPECT_TRUE(saysSo);
}

TEST_F(WorkspaceShellViewTest, UnknownWorkspaceFromANoticeShowsLibraryWithNoRailItemMarked)
{
    auto view = makeView();
    view->show();
    // Stores a now-playing segment for library, which the view must answer with library's first
    // segment in both page and bar.
    view->router().rememberSegment(QStringLiteral("library"), QStringLiteral("now-playing.radio"));
    settle();
    // A remembered segment the workspace lacks shows (and marks) its first segment.
    EXPECT_EQ(shownPage(*view), QStringLiteral("library.folders"));
    EXPECT_EQ(view->segmentBar()->selection(), QStringLiteral("library.folders"));

    // The test never calls followNotifications(); that the post arrives shows the shell has
    // connected its router.
    AppNotifications::postOpenWorkspace(QStringLiteral("podcasts"), QString());
    settle();
    EXPECT_EQ(view->router().selectedWorkspaceID(), QStringLiteral("podcasts"));
    EXPECT_EQ(shownPage(*view), QStringLiteral("library.folders"));
    // The rail holds the unknown id as its selection. No item has that id, as the loop below
    // checks, so none is marked while the library page shows.
    EXPECT_EQ(view->railView()->rail()->selection(), QStringLiteral("podcasts"));
    for (const olvex::OlvexRailItem& item : view->railView()->rail()->items())
        EXPECT_NE(item.id, view->railView()->rail()->selection());
}

TEST_F(WorkspaceShellViewTest, CtrlKOpensThePaletteWhoseFirstResultReturnOpens)
{
    QMainWindow window;
    // The Ctrl+K and Ctrl+6 shortcuts belong to this menu, so the keys go to the window and reach
    // the view by notification.
    window.menuBar()->addMenu(makeWorkspaceMenu(&window));
    auto owned = makeView();
    // The main window takes ownership of its central widget, so the unique_ptr must let go of it.
    WorkspaceShellView* view = owned.release();
    window.setCentralWidget(view);
    window.resize(1100, 720);
    window.show();
    window.activateWindow();
    // Shortcuts work only in the active window; stop here if it never becomes active, or each key
    // press below would fail for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    settle();
    ASSERT_TRUE(view->router().isPaletteOpen());
    ASSERT_NE(view->palette(), nullptr);
    // With an empty search the palette fills all the rows it allows, starting with library.
    EXPECT_EQ(view->palette()->rowButtons().size(), CommandPaletteView::kMaxRows);
    EXPECT_EQ(view->palette()->shownEntries().first().id, QStringLiteral("library"));

    QTest::keyClicks(view->palette()->searchField(), QStringLiteral("radio"));
    EXPECT_EQ(view->palette()->shownEntries().first().id, QStringLiteral("radio"));
    // Return opens the first result, and opening a workspace closes the palette.
    QTest::keyClick(view->palette()->searchField(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(view->router().isPaletteOpen());
    // The palette exists only while open, so its pointer has to be fetched anew after each
    // opening.
    EXPECT_EQ(view->palette(), nullptr);
    EXPECT_EQ(shownPage(*view), QStringLiteral("now-playing.radio"));

    // A new opening starts empty; nothing matches "xyz", and Return then does nothing.
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    settle();
    ASSERT_NE(view->palette(), nullptr);
    EXPECT_TRUE(view->palette()->searchField()->text().isEmpty());
    QTest::keyClicks(view->palette()->searchField(), QStringLiteral("xyz"));
    ASSERT_NE(view->palette()->noMatchLabel(), nullptr);
    EXPECT_EQ(view->palette()->noMatchLabel()->text(),
              QStringLiteral("Nothing matches “xyz”. Try a plainer word — “resume”, “queue”, “bass”."));
    settle();
    // 18 points of padding on every side, inside the panel's 1-point border.
    const QRect noteInPanel(view->palette()->noMatchLabel()->mapTo(view->palette()->panel(), QPoint(0, 0)),
        view->palette()->noMatchLabel()->size());
    // QRect::right() is the last column inside the rectangle, on both sides of the comparison
    // below, so the difference is the true gap.
    const QRect panelRect = view->palette()->panel()->rect();
    EXPECT_GE(noteInPanel.left(), CommandPaletteView::kNoMatchPadding);
    EXPECT_LE(noteInPanel.right(), panelRect.right() - CommandPaletteView::kNoMatchPadding);
    // With a padding of 18, a field whose bottom row is 40 needs the note to start at row 58 or
    // lower.
    EXPECT_GE(noteInPanel.top() - view->palette()->searchField()->geometry().bottom(), CommandPaletteView::kNoMatchPadding);
    QTest::keyClick(view->palette()->searchField(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(view->router().isPaletteOpen());

    // A workspace chosen from the Workspace menu closes the palette (Ctrl+6: History).
    QTest::keyClick(&window, Qt::Key_6, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(view->router().isPaletteOpen());
    EXPECT_EQ(shownPage(*view), QStringLiteral("now-playing.history"));

    // Ctrl+K twice opens and closes; Escape and a click on the dimmer close too.
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    settle();
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(view->router().isPaletteOpen());
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    settle();
    QTest::keyClick(view->palette()->searchField(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(view->router().isPaletteOpen());
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    settle();
    ASSERT_NE(view->palette(), nullptr);
    // Aims 10 pixels in from the bottom left corner. The point has to miss the panel, as only a
    // click on the dimmer around it closes the palette.
    QTest::mouseClick(view->palette(), Qt::LeftButton, {}, QPoint(10, view->palette()->height() - 10));
    settle();
    EXPECT_FALSE(view->router().isPaletteOpen());
}

// "Convert & Trim" shows its ampersand; it is no Alt+Space mnemonic that opens Convert.
TEST_F(WorkspaceShellViewTest, AnAmpersandInAPaletteTitleIsNoMnemonic)
{
    auto view = makeView();
    view->resize(1100, 700);
    view->show();
    view->activateWindow();
    // Alt+Space could only trigger a mnemonic in an active window, so without this the test might
    // pass for no reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->router().togglePalette();
    settle();
    ASSERT_NE(view->palette(), nullptr);
    QStringList shown;
    for (const PaletteEntry& entry : view->palette()->shownEntries())
        shown << entry.id;
    // The row must be on show; with no convert row there would be no ampersand to test.
    ASSERT_TRUE(shown.contains(QStringLiteral("convert")));
    QTest::keyClick(view->palette()->searchField(), Qt::Key_Space, Qt::AltModifier);
    QTest::qWait(300); // a mnemonic clicks after a short animation
    // Had the key clicked the row, the palette would be closed and convert selected.
    EXPECT_TRUE(view->router().isPaletteOpen());
    EXPECT_EQ(view->router().selectedWorkspaceID(), QStringLiteral("library"));
}

TEST_F(WorkspaceShellViewTest, ClickingAPaletteRowOpensItsPageAndLeavesOtherWorkspacesRemembered)
{
    auto view = makeView();
    view->resize(1100, 700);
    view->show();
    // Picks a segment other than the first, so the last check can tell memory from the default.
    clickSegment(*view, QStringLiteral("library.genres"));
    view->router().togglePalette();
    settle();
    ASSERT_NE(view->palette(), nullptr);
    QTest::keyClicks(view->palette()->searchField(), QStringLiteral("history"));
    // Stops before first(), which must not be called on an empty list.
    ASSERT_FALSE(view->palette()->rowButtons().isEmpty());
    QTest::mouseClick(view->palette()->rowButtons().first(), Qt::LeftButton);
    settle();
    EXPECT_EQ(shownPage(*view), QStringLiteral("now-playing.history"));
    clickRail(*view, QStringLiteral("library"));
    EXPECT_EQ(shownPage(*view), QStringLiteral("library.genres"));
}

TEST_F(WorkspaceShellViewTest, DrillDownFiltersTheLibraryAndShowsSongs)
{
    auto view = makeView();
    view->show();
    // Builds the albums page, whose builder stores the drill callback used next.
    clickSegment(*view, QStringLiteral("library.albums"));
    // Calling an empty std::function throws, so stop here if the callback was not passed on.
    ASSERT_TRUE(drill);
    drill(QStringLiteral("Blue Train"));
    settle();
    // One call does two things: it sets the filter on the shared library model and opens the songs
    // segment.
    EXPECT_EQ(shell.library.filterQuery(), QStringLiteral("Blue Train"));
    EXPECT_EQ(shownPage(*view), QStringLiteral("library.songs"));
    // Leaves and returns to show that drilling down also changed the remembered segment from
    // albums to songs.
    clickRail(*view, QStringLiteral("effects"));
    clickRail(*view, QStringLiteral("library"));
    EXPECT_EQ(shownPage(*view), QStringLiteral("library.songs"));
}

TEST_F(WorkspaceShellViewTest, StatusBarActionsOpenTheirPagesAndTheToolsSheet)
{
    auto view = makeView();
    view->resize(1100, 700);
    view->show();
    // Sets the segment that the library chip must return to; with library.folders, memory and
    // default would look alike.
    clickSegment(*view, QStringLiteral("library.genres"));
    settle();

    StatusBarView* bar = view->statusBar();
    // Reports a missing chip along with the texts that are on show, then skips the click. It uses
    // EXPECT and a null check because ASSERT would leave only the lambda, not the test.
    auto clickChip = [bar](const QString& text) {
        olvex::OlvexStatusChip* chip = bar->chipWithText(text);
        EXPECT_NE(chip, nullptr) << text.toStdString() << " not among " << bar->visibleChipTexts().join(QLatin1Char('|')).toStdString();
        if (chip)
            QTest::mouseClick(chip, Qt::LeftButton);
        settle();
    };
    clickChip(QStringLiteral("Nothing playing"));
    EXPECT_EQ(shownPage(*view), QStringLiteral("now-playing.main"));
    // This chip names no segment of its own, so library opens on genres, the one chosen above.
    clickChip(QStringLiteral("Library empty — add folders"));
    EXPECT_EQ(shownPage(*view), QStringLiteral("library.genres"));

    shell.radio.titleValue = QStringLiteral("Station");
    shell.radio.playing = true;
    // Once the radio claims the hub, a chip with the station's title appears and leads to the
    // radio page, not to now-playing's first segment.
    shell.hub->claim(NowPlayingHubCore::Source::Radio);
    settle();
    clickChip(QStringLiteral("Station"));
    EXPECT_EQ(shownPage(*view), QStringLiteral("now-playing.radio"));

    // Checked before the click, so that the sheet found afterwards is known to come from it.
    ASSERT_FALSE(view->isToolsSheetPresented());
    clickChip(QStringLiteral("OGG/APE need ffmpeg — Tools"));
    ASSERT_TRUE(view->isToolsSheetPresented());
    QTest::mouseClick(view->toolsSheet()->doneButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(view->isToolsSheetPresented());

    QTest::mouseClick(view->railView()->settingsButton(), Qt::LeftButton);
    EXPECT_EQ(settingsOpened, 1);
}

TEST_F(WorkspaceShellViewTest, FirstShowAsksForTheStaleRescanOnceAndTheWindowKeepsItsMinimum)
{
    // Set before the view is shown, as the first show is what starts the delay.
    shell.library.setStaleRescanDelayMs(0);
    auto view = makeView();
    QSignalSpy asked(view.get(), &WorkspaceShellView::staleRescanRequested);
    // Created before the show, since a scan may start early. QSignalSpy::wait() sees only signals
    // sent after it is called, so the check below also accepts one already counted.
    QSignalSpy scanning(&shell.library, &LibraryModel::isScanningChanged);
    view->show();
    // Hiding and showing again must not repeat the request: two shows, one signal.
    view->hide();
    view->show();
    EXPECT_EQ(asked.count(), 1);
    // An empty, never-scanned library rescans (after the delay, here 0).
    EXPECT_TRUE(scanning.wait(5000) || scanning.count() > 0);
    EXPECT_EQ(view->minimumWidth(), WorkspaceShellView::kMinimumWidth);
    // The height gives way to a menu bar over the view in a window of 640 (the page scrolls).
    EXPECT_LT(view->minimumSizeHint().height(), MainWindowSize::kMinimumSize.height() - 40);
}

} // namespace
