#include "editor/EditorPage.h"

#include "convert/ConvertJobsCard.h"
#include "convert/ConvertModel.h"
#include "convert/LanguageChoiceSheet.h"
#include "editor/EditorFileList.h"
#include "editor/EditorFileRow.h"
#include "editor/EditorFilmstrip.h"
#include "editor/EditorModeTabs.h"
#include "editor/EditorMusicSheet.h"
#include "editor/EditorOptions.h"
#include "mediatools/ToolSetupModel.h"
#include "platform/media/TestPlayer.h"
#include "secure/SecureMode.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexFilePicker.h"
#include "sharedui/OlvexTheme.h"

#include "EditorViewsFixture.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// SetUp() doesn't build the page, so a test can fill in facts and arguments first and call
// makePage() when ready.
class EditorPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        ConvertModel::Services queue;
        queue.provideFFmpeg = [](ConvertModel::Services::ToolDone) {}; // the queue never starts a child
        queue.joinFolder = [](QString*) { return QString(); };
        // Each question is counted and answered from a flag, so a test can take the engine away
        // and can prove when the page asks about it.
        queue.ffmpegUsable = [this] {
            ++ffmpegAsked;
            return ffmpegThere;
        };
        convert = std::make_unique<ConvertModel>(queue);
        tools = std::make_unique<ToolSetupModel>(ToolInstaller::LocateContext{toolsDir.path(), {}, {}, {}, {}});
    }

    void TearDown() override
    {
        // The page goes first because it was given a reference to *convert and a raw pointer to
        // tools; neither may be destroyed under it.
        page.reset();
        convert.reset();
    }

    EditorPage& makePage()
    {
        EditorPage::Services services;
        services.model = facts.services();
        services.preview = EditorPreview::Services::system();
        services.preview.makePlayer = [] { return std::make_unique<media::TestPlayer>(); };
        // Videos that need preparing play from a copy beside them, made at once.
        services.preview.cachedPrepared = [](const Track&, VideoPreparer::LookupDone done) { done(std::nullopt); };
        // The cache lookup above finds nothing, so a request lands here and is finished within the
        // same call; tests needn't wait for a copy.
        services.preview.prepare = [](const VideoPreparer::Request& request, VideoPreparer::Completion done) {
            done(VideoPreparer::Prepared{preparedCopy(request.trackPath), std::nullopt}, std::nullopt);
        };
        services.secure = &SecureMode::shared();
        services.tools = tools.get();
        // Captures the fixture, not the list, so the page sees what arguments holds at the moment
        // it asks.
        services.launchArguments = [this] { return arguments; };
        page = std::make_unique<EditorPage>(*convert, services);
        page->resize(1320, 1000);
        return *page;
    }

    // Just a made-up path: “/m/a.mkv” gives “/m/a.mkv.prepared.mp4”, and no file is written.
    static QString preparedCopy(const QString& path) { return path + QStringLiteral(".prepared.mp4"); }

    // The cast holds because makePage() installs a TestPlayer. Call makePage() first, or page is
    // still null.
    media::TestPlayer& player() { return static_cast<media::TestPlayer&>(page->preview().player()); }
    QString status() const { return page->statusLine()->text(); }

    static void settle()
    {
        QCoreApplication::processEvents();
        // Called outside a running event loop, processEvents() doesn't delete objects waiting on
        // deleteLater(), so their deletion is sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    test::TempDir toolsDir;
    test::EditorFacts facts;
    int ffmpegAsked = 0;
    bool ffmpegThere = true;
    QStringList arguments{"varnel"};
    std::unique_ptr<ConvertModel> convert;
    std::unique_ptr<ToolSetupModel> tools;
    std::unique_ptr<EditorPage> page;
};

} // namespace

TEST_F(EditorPageTest, NewPageWaitsForFilesInTheWarningColour)
{
    EditorPage& p = makePage();
    p.show();
    EXPECT_EQ(p.model().mode(), EditorMode::Video);
    EXPECT_EQ(p.actionButton()->text(), "Convert");
    EXPECT_FALSE(p.actionButton()->isEnabled());
    EXPECT_EQ(status(), "Add files to begin.");
    EXPECT_EQ(p.statusLine()->palette().color(QPalette::WindowText), olvex::OlvexTheme::warning(&p));
    EXPECT_EQ(p.jobsCard(), nullptr);
    EXPECT_EQ(p.fileList()->width(), EditorPage::kFileListWidth);
    ASSERT_EQ(p.modeTabs()->tabs().size(), 6);
    EXPECT_EQ(p.modeTabs()->tabs().at(1)->text(), "Video");
    EXPECT_TRUE(p.modeTabs()->tabs().at(1)->isChecked());
    EXPECT_TRUE(p.filmstrip().frames().isEmpty());
    EXPECT_EQ(p.filmstrip().loaded(), std::nullopt);
    EXPECT_EQ(p.preview().media(), std::nullopt);

    settle(); // the layout
    QTest::mouseClick(p.modeTabs()->tabs().at(3), Qt::LeftButton);
    EXPECT_EQ(p.model().mode(), EditorMode::Split);
    EXPECT_EQ(p.actionButton()->text(), "Split into 1 Parts");
}

TEST_F(EditorPageTest, ReasonFollowsModelQueueAndToolsButNotPlayback)
{
    facts.set("/m/a.mp4", 30, {1280, 720});
    EditorPage& p = makePage();
    p.show();
    p.model().addFiles({"/m/a.mp4"});
    EXPECT_EQ(p.disabledReason(), std::nullopt);
    EXPECT_TRUE(p.actionButton()->isEnabled());
    EXPECT_EQ(status(), "New files beside the originals: “name (converted).mp4”.");
    EXPECT_EQ(p.statusLine()->palette().color(QPalette::WindowText), olvex::OlvexTheme::textSecondary(&p));

    // The tool going away shows once the tools say their rows changed.
    ffmpegThere = false;
    // The page isn't told by the flag itself; this signal is its cue to ask again.
    emit tools->rowsChanged();
    EXPECT_EQ(p.disabledReason(), "Converting uses the ffmpeg engine — install it from Tools in the status bar.");
    EXPECT_FALSE(p.actionButton()->isEnabled());
    ffmpegThere = true;
    convert->clearFinished(); // a queue change asks again
    // The queue holds no jobs here, so the signal is sent by hand rather than left to
    // clearFinished().
    emit convert->jobsChanged();
    EXPECT_EQ(p.disabledReason(), std::nullopt);

    // Playing asks nothing of the tool, however many ticks pass.
    const int asked = ffmpegAsked;
    player().setDuration(30);
    player().play();
    // 40 steps of 0.05 seconds play 2 seconds of the 30, so the clip's end isn't reached.
    for (int step = 0; step < 40; ++step)
        player().advance(0.05);
    p.preview().setElapsed(2);
    EXPECT_EQ(ffmpegAsked, asked);
}

// The line beside the action button gets the bar's width: at the window's default size the
// longest rule reads on one line, not cut into a narrow column.
TEST_F(EditorPageTest, StatusLineTakesTheActionBarsWidth)
{
    facts.set("/m/a.mp4", 30, {1280, 720});
    EditorPage& p = makePage();
    p.resize(1000, 780); // the editor's share of a 1200 × 780 main window
    p.show();
    p.model().addFiles({"/m/a.mp4"});
    p.model().setMode(EditorMode::Trim);
    settle();
    ASSERT_EQ(status(), "Saved as “name (trimmed)” beside the original.");
    QLabel* line = p.statusLine();
    // The first bound ties the width to the text on one line. The second ties it to the page, 1000
    // less the file list, and holds whatever the text is.
    EXPECT_GE(line->width(), line->fontMetrics().horizontalAdvance(status()));
    EXPECT_GE(line->width(), p.width() - EditorPage::kFileListWidth);
}

// An mkv is played from a prepared copy and so waits for its length, while the mp3 and the mp4
// load with no facts known.
TEST_F(EditorPageTest, PreparedVideoWaitsForItsLengthOthersLoadAtOnce)
{
    facts.set("/m/a.mkv", 40, {1920, 1080});
    facts.set("/m/b.mp3", 0);
    // The length stays 0 but the size becomes known, which is enough for the filmstrip to load its
    // pictures.
    facts.set("/m/c.mp4", 0, {640, 360});
    // Answers are kept back until releaseFacts(), which opens a gap between adding a file and
    // knowing its length.
    facts.holdFacts = true;
    EditorPage& p = makePage();
    p.show();

    p.model().addFiles({"/m/a.mkv"});
    EXPECT_EQ(p.model().current(), QString("/m/a.mkv"));
    EXPECT_EQ(p.preview().media(), std::nullopt) << "an mkv waits for its length";
    EXPECT_EQ(p.filmstrip().loaded(), std::nullopt);
    facts.releaseFacts();
    // url() keeps the path of the listed file, while media() names what is played, the prepared
    // copy.
    EXPECT_EQ(p.preview().url(), QString("/m/a.mkv"));
    EXPECT_EQ(p.preview().media(), preparedCopy("/m/a.mkv"));
    EXPECT_EQ(p.filmstrip().loaded(), preparedCopy("/m/a.mkv"));

    // An audio file loads at once, with nothing known yet; it has no pictures.
    p.model().addFiles({"/m/b.mp3"});
    p.model().select(QString("/m/b.mp3"));
    EXPECT_EQ(p.preview().media(), QString("/m/b.mp3"));
    // The strip still held the mkv's copy, so choosing an audio file has to clear it.
    EXPECT_EQ(p.filmstrip().loaded(), std::nullopt);
    // A native video loads at once, then its pictures once the size is known.
    p.model().addFiles({"/m/c.mp4"});
    p.model().select(QString("/m/c.mp4"));
    EXPECT_EQ(p.preview().media(), QString("/m/c.mp4"));
    facts.releaseFacts();
    EXPECT_EQ(p.filmstrip().loaded(), QString("/m/c.mp4"));
}

TEST_F(EditorPageTest, RunQueuesJobsShowsTheCardAndDisarms)
{
    facts.set("/m/a.mp3", 30);
    facts.set("/m/b.mp3", 30);
    EditorPage& p = makePage();
    p.show();
    p.model().setMode(EditorMode::Audio);
    p.model().addFiles({"/m/a.mp3", "/m/b.mp3"});
    // An armed part and a running player are set up so that the run can be seen to end both.
    p.model().setArmedPart(0);
    player().play();
    EXPECT_EQ(p.actionButton()->text(), "Convert 2 Files");

    QTest::mouseClick(p.actionButton(), Qt::LeftButton);
    // The queue chooses the names off the main thread, then lists the jobs.
    ASSERT_TRUE(test::waitFor([&] { return convert->jobs().size() == 2; }));
    EXPECT_EQ(convert->jobs().at(0).output, "/m/a (converted).mp3");
    EXPECT_EQ(p.model().armedPart(), std::nullopt);
    EXPECT_EQ(player().rate(), 0);
    ASSERT_NE(p.jobsCard(), nullptr);
    settle();
    EXPECT_TRUE(p.jobsCard()->isVisible());

    convert->cancelAll();
    convert->clearFinished();
    // A copy of the list, because remove() changes the queue while the loop walks.
    const QList<ConvertJob> left = convert->jobs();
    for (const ConvertJob& job : left)
        convert->remove(job);
    EXPECT_TRUE(convert->jobs().isEmpty());
    EXPECT_EQ(p.jobsCard(), nullptr) << "absent, not hidden, while the queue is empty";

    // A run that can't start is never attempted.
    p.model().clear();
    // Called directly, since the button can't be pressed while the list is empty: runExport() has
    // to hold back by itself.
    p.runExport();
    EXPECT_TRUE(convert->jobs().isEmpty());
}

TEST_F(EditorPageTest, EveryShowingAppliesTheLaunchSwitches)
{
    arguments = {"varnel", "-editor-fixture", "/m/a.mp4", "/m/b.mp4", "-editor-mode", "Split"};
    EditorPage& p = makePage();
    EXPECT_TRUE(p.model().files().isEmpty()) << "applied when shown, not when built";
    p.show();
    EXPECT_EQ(p.model().files(), (QStringList{"/m/a.mp4", "/m/b.mp4"}));
    EXPECT_EQ(p.model().mode(), EditorMode::Split);

    // Moved off Split so that the second showing has something to put back.
    p.model().setMode(EditorMode::Crop);
    p.hide();
    p.show();
    EXPECT_EQ(p.model().files(), (QStringList{"/m/a.mp4", "/m/b.mp4"})) << "listed once";
    EXPECT_EQ(p.model().mode(), EditorMode::Split);
}

TEST_F(EditorPageTest, SnapshotRunAppliesNoSwitches)
{
    arguments = {"varnel", "-editor-snapshot", "/tmp/shots", "-editor-fixture", "/m/a.mp4", "-editor-mode", "Join"};
    EditorPage& p = makePage();
    p.show();
    EXPECT_TRUE(p.model().files().isEmpty());
    EXPECT_EQ(p.model().mode(), EditorMode::Video);
}

TEST_F(EditorPageTest, DropsTakeLocalFilesOnly)
{
    EditorPage& p = makePage();
    p.show();
    const auto drop = [&p](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(400, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Refused to begin with, so a true result has to come from the handling of the event, not
        // from its starting state.
        enter.ignore();
        QCoreApplication::sendEvent(&p, &enter);
        QDropEvent dropped(QPointF(400, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        dropped.ignore();
        QCoreApplication::sendEvent(&p, &dropped);
        return std::pair(enter.isAccepted(), dropped.isAccepted());
    };
    EXPECT_EQ(drop({QUrl("https://example.com/a.mp4")}), std::pair(false, false));
    EXPECT_TRUE(p.model().files().isEmpty());
    // One local file is enough to accept the drop. The web address is passed over, “/m/x/../b.mp4”
    // is tidied to “/m/b.mp4”, and the list comes out as a, b though b was dropped first.
    EXPECT_EQ(drop({QUrl::fromLocalFile("/m/x/../b.mp4"), QUrl("https://example.com/a.mp4"), QUrl::fromLocalFile("/m/a.mp4")}),
              std::pair(true, true));
    EXPECT_EQ(p.model().files(), (QStringList{"/m/a.mp4", "/m/b.mp4"}));
    // Accepted even when nothing turns out to be media: the model keeps what it knows.
    EXPECT_EQ(drop({QUrl::fromLocalFile("/m/notes.txt")}), std::pair(true, true));
    EXPECT_EQ(p.model().files().size(), 2);
}

TEST_F(EditorPageTest, SpacePlaysAndPausesUnlessTypingAndHidingPauses)
{
    facts.set("/m/a.mp4", 30, {640, 360});
    EditorPage& p = makePage();
    p.show();
    // Keyboard focus needs an active window; without one, setFocus() below wouldn't take effect.
    QApplication::setActiveWindow(&p);
    p.model().addFiles({"/m/a.mp4"});
    player().setDuration(30);
    p.actionButton()->setFocus();
    // Space normally presses a focused button, so a rate of 1 shows that the page takes the key
    // before the button does.
    QTest::keyClick(p.actionButton(), Qt::Key_Space);
    EXPECT_EQ(player().rate(), 1);
    QTest::keyClick(p.actionButton(), Qt::Key_Space);
    EXPECT_EQ(player().rate(), 0);

    // Owned by the options widget, its parent. It shows that typing wins inside the page: the
    // space lands in the text and the player stays still.
    auto* field = new QLineEdit(p.options());
    field->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(player().rate(), 0);
    EXPECT_EQ(field->text(), " ");

    player().play();
    p.model().setArmedPart(0);
    p.hide();
    settle();
    EXPECT_EQ(player().rate(), 0);
    EXPECT_EQ(p.model().armedPart(), std::nullopt);
    p.show();
    EXPECT_EQ(player().rate(), 0) << "showing again doesn't resume";
}

TEST_F(EditorPageTest, TrimModeStopsAtTheTrimEndOtherModesPlayOn)
{
    facts.set("/m/a.mp4", 30, {640, 360});
    EditorPage& p = makePage();
    p.show();
    p.model().addFiles({"/m/a.mp4"});
    player().setDuration(30);
    p.model().setMode(EditorMode::Trim);
    p.model().setTrim(std::pair(0.0, 2.0));
    player().play();
    // Each poll plays another 0.25 seconds. The limit at 10 ends the wait if the stop never comes,
    // so the failure shows in the check below and not as a timeout.
    ASSERT_TRUE(test::waitFor([&] {
        player().advance(0.25);
        return player().rate() == 0 || player().currentTime() >= 10;
    }));
    EXPECT_LT(player().currentTime(), 3);

    p.model().setMode(EditorMode::Video);
    player().play();
    ASSERT_TRUE(test::waitFor([&] {
        player().advance(0.25);
        return player().rate() == 0 || player().currentTime() >= 10;
    }));
    // The wait can also end on a pause, so reaching 10 is what proves that the trim range, still
    // ending at 2, no longer stops playback.
    EXPECT_GE(player().currentTime(), 10);
}

TEST_F(EditorPageTest, SheetsAndTheImporter)
{
    test::TempDir folder;
    folder.write("a.mp4", "x");
    folder.write("Trip/b.mp4", "x");
    EditorPage& p = makePage();
    p.show();

    ConvertModel::LanguageChoice choice;
    choice.files = {"/m/a.mkv", "/m/b.mkv"};
    choice.joinIsVideo = true;
    choice.tracks = {{0, "English"}, {1, "French"}};
    choice.selected = {0, 1};
    // The page follows the queue's pending choice: setting one opens the sheet, and clearing it
    // closes the sheet.
    convert->setPendingLanguageChoice(choice);
    ASSERT_NE(p.languageSheet(), nullptr);
    EXPECT_EQ(p.languageSheet()->choice().id, choice.id);
    convert->setPendingLanguageChoice(std::nullopt);
    settle();
    EXPECT_EQ(p.languageSheet(), nullptr);

    emit p.options()->musicSheetRequested();
    ASSERT_NE(p.musicSheet(), nullptr);
    EXPECT_TRUE(p.musicSheet()->isVisible());
    p.musicSheet()->close();
    settle();
    EXPECT_EQ(p.musicSheet(), nullptr);

    emit p.fileList()->importerRequested();
    // Guarded because the picker may be deleted once it is finished, and a plain pointer would
    // then dangle.
    QPointer<olvex::OlvexFilePicker> importer = p.importer();
    ASSERT_TRUE(importer);
    EXPECT_TRUE(importer->testOption(QFileDialog::DontUseNativeDialog));
    importer->reject();
    settle();
    EXPECT_TRUE(p.model().files().isEmpty()) << "a cancelled importer changes nothing";

    emit p.fileList()->importerRequested();
    importer = p.importer();
    ASSERT_TRUE(importer);
    importer->setDirectory(folder.path());
    // Quoted names side by side are how QFileDialog takes several entries, here a file and a
    // folder.
    importer->selectFile(QStringLiteral("\"a.mp4\" \"Trip\""));
    importer->accept();
    EXPECT_TRUE(p.model().files().contains(folder.file("a.mp4")));
}

TEST_F(EditorPageTest, FileRowsShowTheFramesOfTheThumbnails)
{
    facts.set("/m/c.mp4", 10, {640, 360});
    QImage red(160, 90, QImage::Format_RGB32);
    red.fill(Qt::red);
    QStringList framed;
    // Filled by hand instead of through makePage(), so that the thumbnail services can be replaced
    // too.
    EditorPage::Services services;
    services.model = facts.services();
    services.preview = test::testPreviewServices();
    services.secure = &SecureMode::shared();
    services.launchArguments = [] { return QStringList(); };
    // No ffmpeg and no converted copy are offered, which leaves nativeFrame as the source of the
    // picture.
    services.thumbnails.findFfmpeg = [] { return std::optional<QString>(); };
    services.thumbnails.convertedCopy = [](const QString&) { return std::optional<QString>(); };
    services.thumbnails.nativeFrame = [&](const QString& path) {
        framed << path;
        return red;
    };
    services.thumbnails.frameFolder = [this](const VaultWorkFolder::SecurePlaces&, const QString&) { return toolsDir.path(); };
    page = std::make_unique<EditorPage>(*convert, services);
    EditorPage& p = *page;

    p.model().addFiles({"/m/c.mp4"});
    EditorFileRow* row = p.fileList()->rows().value(0);
    ASSERT_NE(row, nullptr);
    // Looks the row up afresh on each call, in case the list has replaced it, and reads the centre
    // pixel so that the tile's edges don't matter.
    const auto tile = [&] {
        const QImage shown = p.fileList()->rows().value(0)->findChildren<QLabel*>().first()->pixmap().toImage();
        return shown.pixelColor(shown.width() / 2, shown.height() / 2);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile() == QColor(Qt::red); }, 60000));
    EXPECT_EQ(framed, QStringList{"/m/c.mp4"});

    // A file leaving the list takes its frame along: listed again, it is made again.
    p.model().remove("/m/c.mp4");
    // The count reaches 2 if the first frame was forgotten with its row; a kept frame would leave
    // it at 1.
    p.model().addFiles({"/m/c.mp4"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return framed.size() == 2; }, 60000));
}
