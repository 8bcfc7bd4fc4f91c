/*
 * Drives the updater against an HTTP server running inside the test process, then checks its
 * state, its wording, the stored settings and the number of requests. The fixture owns a temporary
 * settings store and the server. A typical test sets the reply, builds an updater on the server's
 * address, starts it and waits in an event loop until checkFinished arrives. That signal carries
 * true for a check the user asked for and false for an automatic one. Automatic checks are
 * switched off by default here, so a test that needs one stores the flag before starting the
 * updater.
 */
#include "FeedServer.h"

#include "ProjectVersion.h"
#include "platform/UserDefaults.h"
#include "shell/AppInfo.h"
#include "shell/AppUpdater.h"
#include "shell/ShellDefaultsKeys.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace varnel {
namespace {

class AppUpdaterTest : public ::testing::Test {
protected:
    // A store without this key reads as on, so without this line startIfNeeded() would send a
    // request of its own and disturb the check under test.
    AppUpdaterTest() { m_defaults.setBool(QString::fromLatin1(defaults_keys::kUpdateAutomaticChecks), false); }

    // The version "7" is what a feed's release is compared with, while "1.7" appears only in
    // messages. The updater works on m_defaults itself, so a test can change the store after
    // building it.
    std::unique_ptr<AppUpdater> makeUpdater(const QUrl& feed, const QString& version = QStringLiteral("7"))
    {
        AppUpdater::Config config;
        config.feedUrl = feed;
        config.currentVersion = version;
        config.displayVersion = QStringLiteral("1.7");
        return std::make_unique<AppUpdater>(config, m_defaults);
    }

    // Runs a user's check to its end.
    void check(AppUpdater& updater)
    {
        // The spy has to exist before the check starts, or an early signal would be lost.
        QSignalSpy finished(&updater, &AppUpdater::checkFinished);
        updater.checkForUpdates();
        // wait() runs the event loop, which also lets the server on this same thread answer. A
        // failed ASSERT leaves just this helper, and the calling test goes on.
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_TRUE(finished.first().first().toBool());
    }

    // The order matters: m_defaults takes its path from m_dir, so the directory must be built
    // first, and it is destroyed after the store.
    test::TempDir m_dir;
    UserDefaults m_defaults{m_dir.file(QStringLiteral("defaults.json"))};
    test::FeedServer m_server;
};

// A check asked for before the start is dropped, not queued: the count stays at 0, and after two
// starts it is 1, not 2.
TEST_F(AppUpdaterTest, NothingIsCheckedBeforeStartAndStartingTwiceStartsOnce)
{
    m_defaults.setBool(QString::fromLatin1(defaults_keys::kUpdateAutomaticChecks), true);
    m_server.respond(200, test::appcastWith(QStringLiteral("7"), QStringLiteral("1.7"), QStringLiteral("https://example.invalid/")));
    const auto updater = makeUpdater(m_server.url());
    QSignalSpy canCheck(updater.get(), &AppUpdater::canCheckForUpdatesChanged);

    updater->checkForUpdates();
    // Gives a wrongly sent request time to reach the server, since nothing is counted until the
    // event loop runs.
    QTest::qWait(100);
    EXPECT_EQ(m_server.requestCount(), 0);
    EXPECT_FALSE(updater->canCheckForUpdates());

    QSignalSpy finished(updater.get(), &AppUpdater::checkFinished);
    updater->startIfNeeded();
    updater->startIfNeeded();
    EXPECT_TRUE(updater->started());
    ASSERT_TRUE(finished.wait(10000)); // the automatic check, due because none ran yet
    // A second start could send its request after the first check has ended, so the count is read
    // only after this further wait.
    QTest::qWait(100);
    EXPECT_EQ(m_server.requestCount(), 1);
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_TRUE(updater->canCheckForUpdates());
    // The signal may fire more than once while a check runs, so the test asks for at least one and
    // looks at the first, which must announce that checking became possible.
    ASSERT_GE(canCheck.size(), 1);
    EXPECT_TRUE(canCheck.first().first().toBool());
}

TEST_F(AppUpdaterTest, TheBuildComparesItsOwnProjectVersion)
{
    const AppUpdater::Config build = AppUpdater::buildConfig();
    const QString project = test::projectVersionInCMakeLists();
    // An empty version must stop the test here, because it could otherwise match an equally empty
    // version in the build's configuration.
    ASSERT_FALSE(project.isEmpty());
    EXPECT_EQ(build.currentVersion, project);
    EXPECT_EQ(build.displayVersion, AppInfo::shortVersion());

    // The feed announcing this very release (written with a further ".0") offers nothing.
    m_server.respond(200, test::appcastWith(project + QStringLiteral(".0"), build.displayVersion, QStringLiteral("https://example.invalid/")));
    // Keeps the build's own version and replaces just the address, so the comparison uses the real
    // value while the request stays local.
    AppUpdater::Config config = build;
    config.feedUrl = m_server.url();
    AppUpdater updater(config, m_defaults);
    updater.startIfNeeded();
    check(updater);
    EXPECT_EQ(updater.checkState(), AppUpdater::CheckState::UpToDate);
    EXPECT_EQ(updater.resultDetail(),
        QStringLiteral("Olvex Varnel Media Player %1 is the newest version available.").arg(build.displayVersion));
}

// The offer is decided by 8 against 7, but the message is made from the display versions 1.8 and
// 1.7.
TEST_F(AppUpdaterTest, ANewerReleaseIsOfferedWithItsDownloadPage)
{
    m_server.respond(200, test::appcastWith(QStringLiteral("8"), QStringLiteral("1.8"), QStringLiteral("https://example.invalid/get")));
    const auto updater = makeUpdater(m_server.url());
    updater->startIfNeeded();
    check(*updater);

    EXPECT_EQ(updater->checkState(), AppUpdater::CheckState::UpdateAvailable);
    EXPECT_EQ(updater->resultTitle(), QStringLiteral("A new version of Olvex Varnel Media Player is available"));
    EXPECT_EQ(updater->resultDetail(), QStringLiteral("Olvex Varnel Media Player 1.8 is now available — you have 1.7."));
    EXPECT_EQ(updater->downloadPageUrl(), QUrl(QStringLiteral("https://example.invalid/get")));
    // A successful check stores its date, which moves the status text on from "No update check
    // yet". The rest of that text depends on the clock, so just its start is compared.
    EXPECT_TRUE(updater->lastCheckDate());
    EXPECT_TRUE(updater->statusText().startsWith(QStringLiteral("Last checked ")));
}

// One updater runs both checks, which also shows that a finished check leaves it ready for the
// next. Version 7 is equal and 6 is older; in both cases the feed's link must not become a
// download page.
TEST_F(AppUpdaterTest, TheSameOrAnOlderReleaseSaysUpToDate)
{
    const auto updater = makeUpdater(m_server.url());
    updater->startIfNeeded();
    for (const char* version : {"7", "6"}) {
        m_server.respond(200, test::appcastWith(QString::fromLatin1(version), QStringLiteral("1.x"), QStringLiteral("https://example.invalid/")));
        check(*updater);
        EXPECT_EQ(updater->checkState(), AppUpdater::CheckState::UpToDate) << version;
        EXPECT_EQ(updater->resultTitle(), QStringLiteral("You're up to date"));
        EXPECT_EQ(updater->resultDetail(), QStringLiteral("Olvex Varnel Media Player 1.7 is the newest version available."));
        EXPECT_TRUE(updater->downloadPageUrl().isEmpty());
    }
}

// One bad reply and the start of the message it must cause. PrintTo makes a failing test print the
// name instead of the body, which can be larger than the feed limit.
struct FailureCase {
    const char* name;
    int status;
    QByteArray body;
    const char* detailStart;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds the parameter without a second ::testing::Test base, so the fixture's
// server and store remain usable.
class AppUpdaterFailureTest : public AppUpdaterTest, public ::testing::WithParamInterface<FailureCase> {};

// The last check date stays unset after a failure, so the status still says that no check took
// place, and the user can try again at once.
TEST_P(AppUpdaterFailureTest, AFailedCheckSaysWhyAndRecordsNoCheck)
{
    m_server.respond(GetParam().status, GetParam().body);
    const auto updater = makeUpdater(m_server.url());
    updater->startIfNeeded();
    check(*updater);
    EXPECT_EQ(updater->checkState(), AppUpdater::CheckState::Failed);
    EXPECT_EQ(updater->resultTitle(), QStringLiteral("Couldn't check for updates"));
    EXPECT_TRUE(updater->resultDetail().startsWith(QString::fromLatin1(GetParam().detailStart))) << updater->resultDetail().toStdString();
    EXPECT_FALSE(updater->lastCheckDate());
    EXPECT_EQ(updater->statusText(), QStringLiteral("No update check yet"));
    EXPECT_TRUE(updater->canCheckForUpdates());
}

// The cases fail at different stages: the status code, the parsing of a 200 reply, and the size,
// with a body 4096 bytes over the limit. The lambda's names become part of the test names, so they
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Feeds, AppUpdaterFailureTest,
    ::testing::Values(FailureCase{"ServerError", 500, "oops", "The update server couldn't be reached: "},
        FailureCase{"NotAFeed", 200, "<html><body>hello</body></html>", "The update feed can't be read."},
        FailureCase{"TooLarge", 200, QByteArray(AppUpdater::kMaxFeedBytes + 4096, 'x'), "The update feed is too large."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppUpdaterTest, AnUnreachableServerFails)
{
    const QUrl closed = m_server.url();
    // Nothing is expected to listen on port 1, so the connection itself fails. The address is on
    // loopback, where plain HTTP is accepted, so the updater does try it.
    const auto updater = makeUpdater(QUrl(QStringLiteral("http://127.0.0.1:1/appcast.xml")));
    updater->startIfNeeded();
    check(*updater);
    EXPECT_EQ(updater->checkState(), AppUpdater::CheckState::Failed);
    EXPECT_TRUE(closed.isValid());
}

TEST_F(AppUpdaterTest, StatusTextsFollowTheBuildAndTheLastCheck)
{
    // A fixed time is passed to statusText(), which keeps the expected words independent of the
    // clock.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const auto off = makeUpdater(QUrl());
    off->startIfNeeded();
    EXPECT_EQ(off->statusText(now), QStringLiteral("Update checks are off in this build"));
    EXPECT_FALSE(off->canCheckForUpdates());

    // Plain HTTP to a host other than loopback turns the updater off just as an empty address
    // does, even before it is started.
    const auto insecure = makeUpdater(QUrl(QStringLiteral("http://updates.example.invalid/appcast.xml")));
    EXPECT_FALSE(insecure->isEnabled());
    EXPECT_EQ(insecure->statusText(now), QStringLiteral("Update checks are off in this build"));

    const auto updater = makeUpdater(QUrl(QStringLiteral("https://updates.example.invalid/appcast.xml")));
    EXPECT_EQ(updater->statusText(now), QStringLiteral("No update check yet"));
    // 3 * 3600 + 20 is 10820 seconds, which gives 3 whole hours with the 20 seconds dropped. The
    // date is written after the updater was built, so the text must come from the store at the
    // time of the call.
    m_defaults.setDate(QString::fromLatin1(defaults_keys::kUpdateLastCheck), now.addSecs(-3 * 3600 - 20));
    EXPECT_EQ(updater->statusText(now), QStringLiteral("Last checked 3 hours ago"));
}

TEST_F(AppUpdaterTest, TheAutomaticFlagIsStoredAndAnnouncedOnlyWhenItChanges)
{
    const auto updater = makeUpdater(QUrl(QStringLiteral("https://updates.example.invalid/appcast.xml")));
    QSignalSpy aboutToChange(updater.get(), &AppUpdater::automaticallyChecksForUpdatesAboutToChange);
    QSignalSpy changed(updater.get(), &AppUpdater::automaticallyChecksForUpdatesChanged);

    // The fixture already stored false, so this changes nothing and must stay silent.
    updater->setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(aboutToChange.size(), 0);
    updater->setAutomaticallyChecksForUpdates(true);
    EXPECT_EQ(aboutToChange.size(), 1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    EXPECT_TRUE(m_defaults.boolValue(QString::fromLatin1(defaults_keys::kUpdateAutomaticChecks)));

    // A store that never held the key shows the default, which is on.
    UserDefaults fresh(m_dir.file(QStringLiteral("fresh.json")));
    EXPECT_TRUE(AppUpdater({}, fresh).automaticallyChecksForUpdates());
}

// The flag is on and the updater is started, so the date stored 60 seconds ago is what holds the
// request back.
TEST_F(AppUpdaterTest, ARecentCheckDefersTheAutomaticOne)
{
    m_defaults.setBool(QString::fromLatin1(defaults_keys::kUpdateAutomaticChecks), true);
    m_defaults.setDate(QString::fromLatin1(defaults_keys::kUpdateLastCheck), QDateTime::currentDateTimeUtc().addSecs(-60));
    m_server.respond(200, test::appcastWith(QStringLiteral("7"), QStringLiteral("1.7"), QStringLiteral("https://example.invalid/")));
    const auto updater = makeUpdater(m_server.url());
    updater->startIfNeeded();
    QTest::qWait(200);
    EXPECT_EQ(m_server.requestCount(), 0);
}

} // namespace
} // namespace varnel
