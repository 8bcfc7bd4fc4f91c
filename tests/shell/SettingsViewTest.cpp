/*
 * Drives the settings window through its own controls and compares what it shows with the updater,
 * the saved defaults, the feed's request count and the folders on disk. The window works over
 * shared objects: an acceptance recorded in the legal model or a flag set on the updater reaches a
 * window that is already open. Update controls stay off until the current terms are accepted, so
 * tests that need them call accept() first. Even then the button reaches the feed only after the
 * updater's startIfNeeded(). Sizes are measured when the window is shown, so files must be in
 * place before show().
 */
#include "FeedServer.h"

#include "mediatools/ConvertedCopyStore.h"
#include "platform/UserDefaults.h"
#include "shell/AppUpdater.h"
#include "shell/LegalAcceptanceModel.h"
#include "shell/SettingsView.h"
#include "shell/ShellDefaultsKeys.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QKeySequence>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace varnel {
namespace {

// A settings window over its own defaults, a feed on 127.0.0.1, a data folder and one
// watched folder on a pretend removable disk (so its volume has a converted-copies folder).
class SettingsViewTest : public ::testing::Test {
protected:
    // The flag is written before the updater is built over the same defaults, so automatic checks
    // start out off and the request counts hold just what a test asks for. The feed offers version
    // 7 and the updater is told that it runs version 7, so a check finds nothing newer.
    SettingsViewTest()
    {
        m_defaults.setBool(QString::fromLatin1(defaults_keys::kUpdateAutomaticChecks), false);
        m_server.respond(200, test::appcastWith(QStringLiteral("7"), QStringLiteral("1.7"),
                                                QStringLiteral("https://example.invalid/")));
        AppUpdater::Config config;
        config.feedUrl = m_server.url();
        config.currentVersion = QStringLiteral("7");
        m_updater = std::make_unique<AppUpdater>(config, m_defaults);
        QDir().mkpath(watched());
        // The slash after disk() keeps a sibling such as "disk2" from counting as part of the
        // volume. A path like disk/Films/a.mkv answers disk, while one in the data folder answers
        // "/". The lookup is global and captures this fixture, so it must not outlive it.
        ConvertedCopyStore::setVolumeRootLookupForTesting([this](const QString& path) -> std::optional<QString> {
            if (path.startsWith(disk() + QLatin1Char('/')))
                return disk();
            return QStringLiteral("/");
        });
    }
    // An empty function takes the fixture's lookup away again; left in place, it would call into a
    // destroyed object from the next test.
    ~SettingsViewTest() override { ConvertedCopyStore::setVolumeRootLookupForTesting({}); }

    // The window gets the fixture's own objects, so a test can change them behind its back and
    // watch it follow. It must be destroyed before the fixture, which holds as long as tests keep
    // it in a local.
    std::unique_ptr<SettingsView> makeView()
    {
        return std::make_unique<SettingsView>(m_legal, *m_updater, [this] { return QStringList{watched()}; }, m_defaults);
    }
    // A failed ASSERT leaves just this helper, not the test that called it; the test runs on and
    // its own checks fail as well.
    void accept()
    {
        ASSERT_TRUE(m_legal.record(LegalAcceptance::Action::AcceptAndContinue, true, true));
        ASSERT_TRUE(m_legal.hasAcceptedCurrent());
    }
    QString disk() const { return m_dir.file(QStringLiteral("disk")); }
    QString watched() const { return disk() + QStringLiteral("/Films"); }

    // The order of these members matters: the environment and the defaults take their paths from
    // m_dir, and the legal model takes the defaults. Destruction runs the other way, so the
    // updater goes before the feed and the defaults it uses, and the folder goes last.
    test::TempDir m_dir;
    test::ScopedEnv m_env{"XDG_DATA_HOME", m_dir.file(QStringLiteral("data"))};
    UserDefaults m_defaults{m_dir.file(QStringLiteral("defaults.json"))};
    LegalAcceptanceModel m_legal{m_defaults};
    test::FeedServer m_server;
    // A pointer because its config needs the feed's address, which is put together in the
    // constructor's body.
    std::unique_ptr<AppUpdater> m_updater;
};

TEST_F(SettingsViewTest, BeforeAcceptanceTheNoticeStandsFirstAndUpdatesAreOffUntilAccepted)
{
    const auto view = makeView();
    view->show();
    EXPECT_EQ(view->width(), SettingsView::kWidth);
    // The whole list is compared, so a section that is added, dropped or moved fails here.
    EXPECT_EQ(view->sectionTitles(),
              (QStringList{QStringLiteral("Secure Vault"), QStringLiteral("Subtitles"), QStringLiteral("Converted Videos"),
                           QStringLiteral("Phone & iPad"),
                           QStringLiteral("Updates")}));
    EXPECT_TRUE(view->isNoticeShown());
    EXPECT_FALSE(view->isUpdatesEnabled());
    EXPECT_FALSE(view->automaticChecksSwitch()->isEnabled());
    EXPECT_FALSE(view->checkForUpdatesButton()->isEnabled());
    EXPECT_FALSE(view->updateStatusLabel()->isEnabled());
    // Deleting converted copies does not depend on acceptance, unlike the update controls above.
    EXPECT_TRUE(view->deleteConvertedButton()->isEnabled());
    // Taken while the notice is still shown, to prove below that its space is given back and not
    // just left blank.
    const int heightWithNotice = view->contentHeight();

    accept(); // in the main window, while the settings window stays open
    EXPECT_FALSE(view->isNoticeShown());
    EXPECT_TRUE(view->isUpdatesEnabled());
    EXPECT_TRUE(view->checkForUpdatesButton()->isEnabled());
    EXPECT_LT(view->contentHeight(), heightWithNotice);
    EXPECT_EQ(view->width(), SettingsView::kWidth);
}

// The sections are taller than the screen (the offscreen one is 600 px): the window stays on
// it, its last control scrolls into view, and Esc or Ctrl+W closes it.
TEST_F(SettingsViewTest, TheWindowFitsTheScreenScrollsToItsEndAndClosesFromTheKeyboard)
{
    accept();
    const auto view = makeView();
    view->show();
    view->activateWindow();
    // Activation is asynchronous, and the keys sent further down are meant for an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const int available = view->screen()->availableGeometry().height();
    // A precondition of the test: if the content fitted the screen, the height check and the
    // scrolling below would pass without proving anything.
    ASSERT_GT(view->contentHeight(), available);
    EXPECT_LE(view->frameGeometry().height(), available);
    EXPECT_EQ(view->width(), SettingsView::kWidth);

    QWidget* last = view->checkForUpdatesButton();
    view->scrollArea()->ensureWidgetVisible(last);
    // The button lies deep inside the scroll area, so its rectangle is mapped into the window's
    // coordinates first. Being contained in the window's rectangle means that no part of it is cut
    // off.
    const QRect shown(last->mapTo(view.get(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(view->rect().contains(shown)) << shown.y() << " of " << view->height();

    // Each round shows and activates the window again, because the key of the round before has
    // closed it.
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL | Qt::Key_W)}) {
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        QTest::keyClick(view.get(), keys.key(), keys.keyboardModifiers());
        EXPECT_FALSE(view->isVisible()) << QKeySequence(keys).toString().toStdString();
    }
}

TEST_F(SettingsViewTest, WithoutAFeedTheUpdateControlsAreOffAndTheStatusSaysWhy)
{
    accept();
    // The saved flag is on, yet the switch must show off below: without a feed there are no
    // automatic checks, whatever the defaults say.
    m_defaults.setBool(QString::fromLatin1(defaults_keys::kUpdateAutomaticChecks), true);
    AppUpdater::Config config;
    // An empty address is what makes the updater count as having no feed.
    config.feedUrl = QUrl();
    AppUpdater updater(config, m_defaults);
    updater.startIfNeeded();
    SettingsView view(m_legal, updater, [] { return QStringList(); }, m_defaults);
    EXPECT_TRUE(view.isUpdatesEnabled());
    EXPECT_FALSE(view.automaticChecksSwitch()->isEnabled());
    EXPECT_FALSE(view.automaticChecksSwitch()->isChecked());
    EXPECT_FALSE(view.checkForUpdatesButton()->isEnabled());
    // Acceptance is given, so the section as a whole is on and the status stays readable; just the
    // two controls are off.
    EXPECT_TRUE(view.updateStatusLabel()->isEnabled());
    EXPECT_EQ(view.updateStatusLabel()->text(), QString::fromLatin1(AppUpdater::kOffStatus));
}

// Wherever the window manager puts the window, it ends within the screen's usable area, its
// frame counted, and as tall as that area allows.
TEST_F(SettingsViewTest, TheWindowStandsWithinTheUsableAreaWhereverItWasPut)
{
    accept();
    // One place well inside the screen, one so low that on a 600 px screen 200 px remain below it,
    // and one beyond the top left corner.
    for (const QPoint put : {QPoint(40, 60), QPoint(300, 400), QPoint(-50, -30)}) {
        SCOPED_TRACE(put.y());
        const auto view = makeView();
        view->move(put);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        const QRect available = view->screen()->availableGeometry();
        ASSERT_GT(view->contentHeight(), available.height());
        // Waits instead of checking once, since the window may be moved or resized only after it
        // has been exposed.
        EXPECT_TRUE(test::waitFor([&] { return available.contains(view->frameGeometry()); }, 10'000))
            << view->frameGeometry().x() << "," << view->frameGeometry().y() << " " << view->frameGeometry().width()
            << " x " << view->frameGeometry().height();
        // Being contained is not enough, as a tiny window would pass too. The content is taller
        // than the screen, so the frame must use all of the usable height.
        EXPECT_EQ(view->frameGeometry().height(), available.height());
    }
}

TEST_F(SettingsViewTest, ASwitchThatCouldNotBeSavedIsSaidAboveTheSectionsUntilTheNextChangeSavesIt)
{
    // The window's settings on a small disk of their own.
    test::SmallDisk disk(m_dir.file(QStringLiteral("settings")));
    if (!disk.mounted())
        GTEST_SKIP() << "a small disk can't be mounted here";
    // Opened after the disk is mounted, so that the file is written onto the small disk and not
    // into the folder beneath it. The updater and the window are declared later still and are gone
    // before the disk is.
    UserDefaults defaults(m_dir.file(QStringLiteral("settings/defaults.json")));
    // This first save leaves a file on the disk while there is room, which gives the failed save
    // below something to be compared with.
    defaults.setBool(QString::fromLatin1(defaults_keys::kUpdateAutomaticChecks), false);
    AppUpdater::Config config;
    config.feedUrl = m_server.url();
    config.currentVersion = QStringLiteral("7");
    // The fixture's updater saves to the fixture's own defaults, which never run out of space
    // here, so this test needs one over the small disk.
    AppUpdater updater(config, defaults);
    accept();
    SettingsView view(m_legal, updater, [this] { return QStringList{watched()}; }, defaults);
    view.show();
    EXPECT_TRUE(view.saveProblemText().isEmpty());
    const QByteArray before = test::readFile(defaults.filePath());
    ASSERT_FALSE(before.isEmpty());

    ASSERT_TRUE(disk.fill());
    // The flag goes from off to on in memory although the write fails: the user's choice holds for
    // this run, and the message says that it was not saved.
    view.automaticChecksSwitch()->click();
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    const QString problem = view.saveProblemText();
    EXPECT_TRUE(problem.startsWith(QStringLiteral("Couldn't save settings: "))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("No space left on device"))) << problem.toStdString();
    // A failed save must leave the earlier file byte for byte, neither emptied nor half written.
    EXPECT_EQ(test::readFile(defaults.filePath()), before);
    // Whole, over the lines it needs (once the layout it asked for has run).
    QCoreApplication::processEvents();
    const QList<QLabel*> labels = view.findChildren<QLabel*>();
    // The label is looked up by its text, as the window gives out the message but not the label
    // that shows it.
    const auto shown = std::find_if(labels.cbegin(), labels.cend(), [&](QLabel* label) { return label->text() == problem; });
    ASSERT_NE(shown, labels.cend());
    // heightForWidth() is the height the wrapped text needs at the label's present width; anything
    // less would cut lines off.
    EXPECT_GE((*shown)->height(), (*shown)->heightForWidth((*shown)->width()));
    // In view beside the switch at the sections' end, the sections scrolled there: it stands
    // above them, not among them.
    view.scrollArea()->ensureWidgetVisible(view.automaticChecksSwitch());
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.scrollArea()->isAncestorOf(*shown));
    const QRect problemPlace((*shown)->mapTo(&view, QPoint(0, 0)), (*shown)->size());
    EXPECT_TRUE(view.rect().contains(problemPlace)) << problemPlace.y() << " of " << view.height();
    const QRect switchPlace(view.automaticChecksSwitch()->mapTo(&view, QPoint(0, 0)), view.automaticChecksSwitch()->size());
    EXPECT_TRUE(view.rect().contains(switchPlace)) << switchPlace.y() << " of " << view.height();
    EXPECT_FALSE(problemPlace.intersects(switchPlace));

    // With room again, the second click turns the flag from on to off. That save succeeds, which
    // is what clears the message.
    disk.release();
    view.automaticChecksSwitch()->click();
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    EXPECT_TRUE(view.saveProblemText().isEmpty());
}

TEST_F(SettingsViewTest, UpdatesSectionDrivesTheUpdater)
{
    accept();
    const auto view = makeView();
    view->show();
    EXPECT_EQ(view->updateStatusLabel()->text(), QStringLiteral("No update check yet"));

    // The switch shows and writes the updater's flag; a change elsewhere shows at once.
    EXPECT_FALSE(view->automaticChecksSwitch()->isChecked());
    // The click goes from the window to the updater; the call after next goes from the updater
    // back to the switch.
    view->automaticChecksSwitch()->click();
    EXPECT_TRUE(m_updater->automaticallyChecksForUpdates());
    m_updater->setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(view->automaticChecksSwitch()->isChecked());

    // Before the updater has started the button asks nothing of the feed.
    view->checkForUpdatesButton()->click();
    // Gives a request that was wrongly queued the chance to go out before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_server.requestCount(), 0);

    m_updater->startIfNeeded();
    // The spy is set up before the click, so that a check which ends quickly is not missed.
    QSignalSpy finished(m_updater.get(), &AppUpdater::checkFinished);
    view->checkForUpdatesButton()->click();
    ASSERT_TRUE(finished.wait(10000));
    // Exactly one request also proves that the click made before the start was dropped and not
    // kept for later.
    EXPECT_EQ(m_server.requestCount(), 1);
    // Just the beginning is compared, because the rest depends on the time of the check.
    EXPECT_TRUE(view->updateStatusLabel()->text().startsWith(QStringLiteral("Last checked "))) <<
        view->updateStatusLabel()->text().toStdString();
}

TEST_F(SettingsViewTest, ConvertedCopiesAreCountedEverywhereAndDeletedAtOnce)
{
    // Built while no converted copy exists, so the size starts at zero and the later figure must
    // come from a new measurement.
    const auto view = makeView();
    EXPECT_EQ(view->convertedSizeLabel()->text(), QStringLiteral("0 bytes"));

    // The window is given the watched folder disk/Films. The lookup answers disk for it, so the
    // store's folder for that volume lies directly under disk.
    const QString volumeFolder = disk() + QLatin1Char('/') + QLatin1String(ConvertedCopyStore::kVolumeFolderName);
    const QString appFolder = ConvertedCopyStore::appSupportDirectory();
    // Dereferenced without a check, so the test relies on a legacy folder being known in this
    // environment.
    const QString legacyFolder = *ConvertedCopyStore::legacyDirectory();
    // Three different sizes, so that a folder left out shows in the sum: 1500 + 400 + 100 = 2000
    // bytes.
    for (const auto& [folder, bytes] : {std::pair{volumeFolder, 1500}, std::pair{appFolder, 400}, std::pair{legacyFolder, 100}}) {
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/copy.mp4"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'v'));
    }
    const QString original = watched() + QStringLiteral("/episode.mkv");
    // Opening for writing creates an empty file, and the temporary closes it at the end of the
    // statement.
    QFile(original).open(QIODevice::WriteOnly);

    view->show(); // each showing measures afresh
    EXPECT_EQ(view->convertedSizeLabel()->text(), convertedSizeText(2000));
    // Pins the wording itself, which the check above takes from the same function as the window:
    // 2000 bytes read as 2 KB, so a KB is 1000 bytes.
    EXPECT_EQ(convertedSizeText(2000), QStringLiteral("2 KB"));

    view->deleteConvertedButton()->click();
    EXPECT_EQ(view->convertedSizeLabel()->text(), QStringLiteral("0 bytes"));
    // The folders themselves must be gone, not just the copies in them.
    for (const QString& folder : {volumeFolder, appFolder, legacyFolder})
        EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    // The original lies on the same volume as one of the deleted folders and must survive.
    EXPECT_TRUE(QFileInfo::exists(original));
}

} // namespace
} // namespace varnel
