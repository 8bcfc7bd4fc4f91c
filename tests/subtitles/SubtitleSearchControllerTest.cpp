/*
 * Drives a SubtitleSearchController against the fixture's fake service and checks what it sends,
 * what it saves on disk and what it shows. Searches, downloads and sign-ins end later than the
 * call that starts them, so a test sets the fake's answers first, starts an action, waits for idle
 * and then checks. FakeVideo closes the loop: the controller reads the video's path from it and
 * hands the saved subtitle files back to it. The clock and the folder for converted copies also
 * come from the test object, so the expected times and paths are exact.
 */
#include "SubtitleServiceFixture.h"

#include "library/SecureModeState.h"
#include "subtitles/OpenSubtitlesHash.h"
#include "subtitles/SubtitleSearchController.h"
#include "subtitles/SubtitleSearchDialog.h"
#include "support/StoppedDiskWatchdog.h"
#include "support/StoppedMount.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

namespace varnel {
namespace {

using State = OpenSubtitlesSessionState;

// Saved files are compared with these bytes, so a download that cut or re-encoded the text would
// show.
const QByteArray kSubRip = "1\n00:00:01,000 --> 00:00:02,000\nHello\n";

// Stands in for the video session: the loaded file and the subtitles switched on.
struct FakeVideo {
    // Read through a callback on each call, so a test can swap the video after SetUp, as long as
    // it does so before the controller opens on it.
    std::optional<QString> path;
    // Paths in the order they arrive. Nothing clears the list, so the later steps of a test look
    // at last() or at the size.
    QStringList added;
};

class SubtitleSearchControllerTest : public test::SubtitleServiceFixture {
protected:
    // The base runs first, because the rest builds on its folder and its fake service. The default
    // answer is a valid empty list, so the search made at opening ends without an error; tests
    // that need hits or a failure replace it.
    void SetUp() override
    {
        SubtitleServiceFixture::SetUp();
        // A small real video, named with several points.
        m_videoFolder = m_dir.file(QStringLiteral("videos"));
        QDir().mkpath(m_videoFolder);
        // The name serves two rules: the query made from it is "The Movie 2019", while the saved
        // file drops just the last suffix and becomes "The.Movie.2019.1080p.x264.en.srt".
        m_video.path = m_videoFolder + QStringLiteral("/The.Movie.2019.1080p.x264.mkv");
        // A real file gives the search something to hash. A fatal failure in SetUp keeps the test
        // body from running, so no test goes on without its video.
        ASSERT_TRUE(test::makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("testsrc=size=64x48:rate=5:duration=1"), *m_video.path}));
        m_fake.setJson(QStringLiteral("/api/v1/subtitles"), R"({"data":[]})");
    }
    // Secure Mode is one shared object for the whole process. Switching it off here also covers a
    // test that stopped halfway, which would otherwise leave the mode on for the next one.
    void TearDown() override { SecureModeState::shared().setActive(false); }

    // The callbacks capture the test object and read its members when called, so a later change of
    // m_now or m_video reaches a controller that already exists. m_owner is the parent, which lets
    // one test make several controllers without deleting them. Passing nullopt gives a controller
    // without a service key.
    SubtitleSearchController* makeController(std::optional<QString> key = QString::fromLatin1(test::kTestKey))
    {
        SubtitleSearchController::Services services;
        services.video.currentVideoPath = [this] { return m_video.path; };
        services.video.addSubtitleFile = [this](const QString& path) { m_video.added.append(path); };
        services.convertedCopiesFolder = [this] { return m_dir.file(QStringLiteral("Converted")); };
        services.now = [this] { return m_now; };
        auto* controller = new SubtitleSearchController(settings(std::move(key)), std::move(services), &m_owner);
        return controller;
    }
    // Idle means that no search, no download and no sign-in is running. The quota request made at
    // opening for a stored account is not covered, so tests that need its answer wait for the
    // account themselves. A timeout here fails the test but returns only from this helper; the
    // caller goes on.
    void waitIdle(SubtitleSearchController& controller)
    {
        ASSERT_TRUE(test::waitFor([&] { return !controller.isSearching() && !controller.downloadingID()
                                               && controller.account().kind() != State::Kind::signingIn; },
                                  120000));
    }
    // Opens on the video and waits for the first search to end.
    SubtitleSearchController* opened(std::optional<QString> key = QString::fromLatin1(test::kTestKey))
    {
        SubtitleSearchController* controller = makeController(std::move(key));
        controller->loadInitialState();
        waitIdle(*controller);
        return controller;
    }
    // A download takes two requests: the first answers with a link, and the link leads back to the
    // fake for the file itself. The extra text is spliced in after the link, so it must begin with
    // a comma: the default gives {"link":"...","remaining":1}, and an empty one leaves the count
    // out.
    void serveDownload(const QByteArray& extra = R"(,"remaining":1)")
    {
        m_fake.setJson(QStringLiteral("/api/v1/download"),
                       "{\"link\":\"" + m_fake.url(QStringLiteral("/files/s.srt")).toUtf8() + "\"" + extra + "}");
        m_fake.setAnswer(QStringLiteral("/files/s.srt"), {200, kSubRip});
    }
    // The id 42 is what downloadingID() reports while this hit is being fetched. Only the language
    // varies, since it goes into the name of the saved file.
    static SubtitleSearchResult hit(const QString& language) { return {42, "s.srt", language, {}, 3, false}; }

    QObject m_owner;
    QString m_videoFolder;
    FakeVideo m_video;
    // A fixed clock in UTC, so the consent record can be compared to the second. It moves only
    // when a test moves it.
    QDateTime m_now = QDateTime(QDate(2026, 11, 5), QTime(9, 41, 7), Qt::UTC);
};

TEST_F(SubtitleSearchControllerTest, OpeningSearchesAtOnceWithTheHashAndSortsTheHits)
{
    // The hits show both sorting rules: number 2 has 10 downloads but matches the hash, so it
    // comes before number 3 with 99; without a match the higher count wins, so 3 comes before 1.
    // The order of the answer is 1, 2, 3 and the expected one is 2, 3, 1.
    m_fake.setJson(QStringLiteral("/api/v1/subtitles"), R"({"data":[
        {"attributes":{"language":"en","download_count":10,"files":[{"file_id":1}]}},
        {"attributes":{"language":"en","download_count":10,"moviehash_match":true,"files":[{"file_id":2}]}},
        {"attributes":{"language":"en","download_count":99,"files":[{"file_id":3}]}}]})");
    SubtitleSearchController* controller = opened();
    EXPECT_EQ(controller->query(), QStringLiteral("The Movie 2019"));
    EXPECT_EQ(controller->account(), State::signedOut());

    const auto searches = m_fake.requestsFor(QStringLiteral("/api/v1/subtitles"));
    ASSERT_EQ(searches.size(), 1);
    using Items = QList<std::pair<QString, QString>>;
    // The comparison includes the order of the items. The hash is worked out again from the same
    // file, so the test needs no fixed value that would change with the encoder.
    EXPECT_EQ(searches[0].queryItems(),
              (Items{{"query", "The Movie 2019"}, {"languages", "en"}, {"order_by", "download_count"},
                     {"moviehash", *OpenSubtitlesHash::movieHash(*m_video.path).hash}}));
    QList<qint64> ids;
    for (const SubtitleSearchResult& result : controller->results())
        ids.append(result.id);
    EXPECT_EQ(ids, (QList<qint64>{2, 3, 1}));
    EXPECT_EQ(controller->statusMessage(), std::nullopt);

    // An empty answer; then a failing one keeps the earlier hits.
    m_fake.setJson(QStringLiteral("/api/v1/subtitles"), R"({"data":[]})");
    controller->search();
    waitIdle(*controller);
    EXPECT_EQ(controller->statusMessage(), QStringLiteral("Nothing found \u2014 try a shorter title."));
    EXPECT_TRUE(controller->results().isEmpty());
    m_fake.setJson(QStringLiteral("/api/v1/subtitles"), "{}", 403);
    controller->setQuery(QStringLiteral("   "));
    // A query of nothing but spaces counts as empty.
    EXPECT_FALSE(controller->canSearch());
    controller->setQuery(QStringLiteral(" Movie "));
    controller->search();
    EXPECT_TRUE(controller->isSearching());
    controller->search(); // a second search while one runs does nothing
    waitIdle(*controller);
    // The three are the search at opening, the empty one and the refused one. The call made while
    // a search was running has added none.
    EXPECT_EQ(m_fake.requestsFor(QStringLiteral("/api/v1/subtitles")).size(), 3);
    // The spaces around the title are cut off before it is sent: " Movie " goes out as "Movie".
    EXPECT_EQ(m_fake.requests().last().queryItems().first().second, QStringLiteral("Movie"));
    EXPECT_TRUE(controller->errorMessage()->startsWith(QStringLiteral("OpenSubtitles refused Varnel's access")));
    // A failure leaves no status text, so the "Nothing found" of the search before does not stand
    // beside the error.
    EXPECT_EQ(controller->statusMessage(), std::nullopt);
}

TEST_F(SubtitleSearchControllerTest, DownloadIsSavedBesideTheVideoAndSwitchedOn)
{
    // Only the last suffix is dropped from the name, so "a.b.mkv" must give "a.b.en.srt" and not
    // "a.en.srt".
    m_video.path = m_videoFolder + QStringLiteral("/a.b.mkv");
    QFile::copy(m_videoFolder + QStringLiteral("/The.Movie.2019.1080p.x264.mkv"), *m_video.path);
    serveDownload();
    // The token and the name are both stored before the controller opens, because it takes the
    // account from them at that moment.
    m_keychain.save(QStringLiteral("tok"), QString::fromLatin1(KeychainStore::kOpenSubtitlesTokenAccount));
    m_defaults.setString(QString::fromLatin1(subtitles_keys::kUser), QStringLiteral("reader"));
    m_fake.setJson(QStringLiteral("/api/v1/infos/user"), R"({"data":{"remaining_downloads":5}})");
    SubtitleSearchController* controller = opened();
    // The 5 must have arrived before the download starts; an answer still on its way could
    // otherwise overwrite the count that the download brings.
    ASSERT_TRUE(test::waitFor([&] { return controller->account().remainingDownloads() == 5; }, 120000));

    controller->download(hit(QStringLiteral("en")));
    EXPECT_EQ(controller->statusMessage(), QStringLiteral("Downloading\u2026"));
    // The state changes within the call to download(), so these two checks need no waiting.
    EXPECT_EQ(controller->downloadingID(), 42);
    waitIdle(*controller);
    const QString expected = m_videoFolder + QStringLiteral("/a.b.en.srt");
    EXPECT_EQ(m_video.added, QStringList{expected});
    EXPECT_EQ(test::readFile(expected), kSubRip);
    EXPECT_EQ(controller->statusMessage(), QStringLiteral("Saved and enabled. 1 downloads left today."));
    // The count of 1 in the download's answer replaces the 5 asked for earlier, without a new
    // request for the quota.
    EXPECT_EQ(controller->account(), State::signedIn("reader", 1));

    // A service language that is not a language code names the file with the menu's.
    controller->setLanguage(QStringLiteral("fr"));
    // Without a count in the answer the quota becomes unknown; it does not stay at the 1 from
    // before.
    serveDownload({});
    controller->download(hit(QStringLiteral("../../x")));
    waitIdle(*controller);
    EXPECT_EQ(m_video.added.last(), m_videoFolder + QStringLiteral("/a.b.fr.srt"));
    EXPECT_EQ(controller->statusMessage(), QStringLiteral("Saved and enabled."));
    EXPECT_EQ(controller->account(), State::signedIn("reader", std::nullopt));
    // Just "a.b.en.srt" and "a.b.fr.srt" lie in the folder: the second download made a file of its
    // own and left the first in place.
    EXPECT_EQ(QDir(m_videoFolder).entryList(QDir::Files).filter(QStringLiteral(".srt")).size(), 2);
}

TEST_F(SubtitleSearchControllerTest, FallsBackToTheConvertedCopiesFolderAndReportsWhenBothFail)
{
    serveDownload();
    SubtitleSearchController* controller = opened();
    // A non-empty folder where the file would go makes the write fail, also for root.
    const QString name = QStringLiteral("The.Movie.2019.1080p.x264.en.srt");
    m_dir.write(QStringLiteral("videos/") + name + QStringLiteral("/keep"), "x");
    SecureModeState::shared().setActive(true);
    controller->download(hit(QStringLiteral("en")));
    waitIdle(*controller);
    const QString fallback = m_dir.file(QStringLiteral("Converted/") + name);
    EXPECT_EQ(m_video.added, QStringList{fallback});
    EXPECT_EQ(test::readFile(fallback), kSubRip);
    EXPECT_EQ(controller->statusMessage(), QStringLiteral("Saved and enabled. 1 downloads left today."));
    // In Secure Mode the fallback copy is the session's, deleted when the mode closes.
    EXPECT_TRUE(SecureModeState::shared().sessionArtifacts().contains(fallback));
    SecureModeState::shared().takeSessionArtifacts();
    SecureModeState::shared().setActive(false);

    // The file has to go first, since a folder of the same name cannot be made while it is there.
    QFile::remove(fallback);
    m_dir.write(QStringLiteral("Converted/") + name + QStringLiteral("/keep"), "x");
    controller->download(hit(QStringLiteral("en")));
    waitIdle(*controller);
    // Still the one from the first download: a file that could not be saved is not handed to the
    // video.
    EXPECT_EQ(m_video.added.size(), 1);
    ASSERT_TRUE(controller->errorMessage());
    EXPECT_TRUE(controller->errorMessage()->startsWith(QStringLiteral("Downloaded, but the file could not be saved: ")));
    EXPECT_EQ(controller->statusMessage(), std::nullopt);
}

// The video lies on a disk that stops answering (a gocryptfs mount under kill -STOP): hashing it
// for a search and writing a download beside it never hold the window; once the disk answers
// the search goes out with the hash and the file is saved and switched on as before.
TEST_F(SubtitleSearchControllerTest, AVideoOnAStoppedDiskNeverHoldsTheWindow)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    test::GocryptfsMount mount(m_dir, m_dir.file(QStringLiteral("cipher")), m_dir.file(QStringLiteral("Shared")));
    ASSERT_TRUE(mount.mounted());
    const QString video = mount.point() + QStringLiteral("/The.Movie.2019.1080p.x264.mkv");
    ASSERT_TRUE(QFile::copy(*m_video.path, video));
    // Taken while the disk still answers. This call reads the file on the main thread, so on the
    // stopped disk it would block the test itself.
    const std::optional<QString> hash = OpenSubtitlesHash::movieHash(video).hash;
    ASSERT_TRUE(hash);
    m_video.path = video;
    serveDownload();
    // Not opened(), because loading the initial state is the first road below and has to start
    // with the disk already stopped.
    SubtitleSearchController* controller = makeController();

    // Each road, when it reaches the disk, and what it shows while it waits there.
    struct Road {
        const char* name;
        std::function<void()> start;
        std::function<bool()> atTheDisk;
        std::function<bool()> waiting;
    };
    // The search needs the hash before it can send anything, so it meets the disk at once. The
    // download first fetches the file, and the request for s.srt shows that it has come far enough
    // to write.
    const Road roads[] = {
        {"search", [&] { controller->loadInitialState(); }, [] { return true; }, [&] { return controller->isSearching(); }},
        {"download", [&] { controller->download(hit(QStringLiteral("en"))); },
         [&] { return !m_fake.requestsFor(QStringLiteral("/files/s.srt")).isEmpty(); },
         [&] { return controller->downloadingID() == 42 && controller->statusMessage() == QStringLiteral("Downloading\u2026"); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        {
            // The inner block limits the stop: the disk must answer again before waitIdle below
            // can succeed.
            test::StoppedDiskWatchdog stopped(mount, std::chrono::seconds(30));
            ASSERT_TRUE(stopped.stopped());
            ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(video));
            // Started before the road, so that a block inside the starting call counts as well.
            test::MainThreadHeartbeat heartbeat;
            road.start();
            ASSERT_TRUE(test::waitFor(road.atTheDisk));
            // Gives the work time to run into the stopped disk while the event loop goes on, so
            // the check below sees the waiting state and not the moment before it.
            QTest::qWait(500);
            EXPECT_TRUE(road.waiting()) << "it waits for the disk, not the window";
            // Wide enough for a slow machine, yet well under the 30 seconds given to the stop, so
            // a window held for all that time would still be caught.
            EXPECT_LT(heartbeat.longestGapMs(), 10000);
        }
        waitIdle(*controller);
    }
    const auto searches = m_fake.requestsFor(QStringLiteral("/api/v1/subtitles"));
    // The search waited for the hash and went out once; it was neither sent early without the hash
    // nor repeated.
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches[0].queryItems().last(), (std::pair<QString, QString>{"moviehash", *hash}));
    const QString saved = mount.point() + QStringLiteral("/The.Movie.2019.1080p.x264.en.srt");
    EXPECT_EQ(m_video.added, QStringList{saved});
    EXPECT_EQ(test::readFile(saved), kSubRip);
    EXPECT_EQ(controller->statusMessage(), QStringLiteral("Saved and enabled. 1 downloads left today."));
}

TEST_F(SubtitleSearchControllerTest, SignInWritesConsentAndKeepsTheTypedName)
{
    SubtitleSearchController* controller = opened();
    m_fake.setJson(QStringLiteral("/api/v1/login"), "{}", 401);
    controller->setUsername(QStringLiteral("  reader "));
    controller->setPassword(QStringLiteral("secret"));
    // A name and a password are not enough; sign-in needs the consent too.
    EXPECT_FALSE(controller->canSignIn());
    controller->setCredentialConsent(true);
    ASSERT_TRUE(controller->canSignIn());
    controller->signIn();
    EXPECT_EQ(controller->account(), State::signingIn());
    EXPECT_FALSE(controller->canSignIn());
    waitIdle(*controller);
    EXPECT_EQ(controller->account(), State::failed(QStringLiteral("Wrong email or password.")));
    // Each attempt uses up the consent, also a failed one, while the password stays for another
    // try.
    EXPECT_FALSE(controller->credentialConsent());
    EXPECT_EQ(controller->password(), QStringLiteral("secret"));
    const QString recordKey = QString::fromLatin1(subtitles_keys::kConsentRecord);
    // The record is written even though the service refused the login: it holds the consent given,
    // not the success.
    EXPECT_EQ(m_defaults.json(recordKey).toObject(),
              (QJsonObject{{"noticeVersion", "VARNEL-OS-NOTICE-2026-11-05"},
                           {"acceptedAtUTC", "2026-11-05T09:41:07Z"},
                           {"action", "authorise_signin"}}));

    // One minute later the record must read 09:42:07 instead of 09:41:07, which shows that a new
    // consent replaces the old one.
    m_now = m_now.addSecs(60);
    m_fake.setJson(QStringLiteral("/api/v1/login"), R"({"token":"t1"})");
    m_fake.setJson(QStringLiteral("/api/v1/infos/user"), R"({"data":{"remaining_downloads":20}})");
    controller->setCredentialConsent(true);
    controller->signIn();
    waitIdle(*controller);
    EXPECT_EQ(m_defaults.json(recordKey).toObject().value("acceptedAtUTC").toString(), QStringLiteral("2026-11-05T09:42:07Z"));
    EXPECT_EQ(controller->account(), State::signedIn("reader", 20));
    EXPECT_EQ(controller->username(), QStringLiteral("  reader "));
    EXPECT_TRUE(controller->password().isEmpty());
    EXPECT_EQ(controller->statusMessage(), QStringLiteral("Signed in \u2014 downloads now use your account's quota."));
    // The name is sent trimmed, although the field keeps the spaces as typed.
    EXPECT_EQ(QJsonDocument::fromJson(m_fake.requestsFor(QStringLiteral("/api/v1/login")).last().body).object().value("username"),
              QStringLiteral("reader"));
    EXPECT_EQ(token(), QStringLiteral("t1"));

    // Signing out removes the token and the stored name, but keeps the typed name and the record
    // of the consent.
    controller->signOut();
    EXPECT_EQ(controller->account(), State::signedOut());
    EXPECT_FALSE(m_keychain.read(QString::fromLatin1(KeychainStore::kOpenSubtitlesTokenAccount)).found());
    EXPECT_FALSE(m_defaults.contains(QString::fromLatin1(subtitles_keys::kUser)));
    EXPECT_EQ(controller->username(), QStringLiteral("  reader "));
    EXPECT_FALSE(controller->credentialConsent());
    EXPECT_EQ(controller->statusMessage(), QStringLiteral("Signed out \u2014 downloads use the shared quota."));
    EXPECT_TRUE(m_defaults.json(recordKey).isObject());
}

TEST_F(SubtitleSearchControllerTest, InitialAccountState)
{
    const QString user = QString::fromLatin1(subtitles_keys::kUser);
    // A stored name without a token counts as none.
    m_defaults.setString(user, QStringLiteral("reader"));
    SubtitleSearchController* controller = opened();
    EXPECT_EQ(controller->account(), State::signedOut());
    EXPECT_TRUE(controller->username().isEmpty());
    EXPECT_FALSE(controller->isAccountExpanded());

    // An unreadable keyring counts as no token and deletes nothing.
    m_keychain.save(QStringLiteral("tok"), QString::fromLatin1(KeychainStore::kOpenSubtitlesTokenAccount));
    // Switched on only after the token is stored, and off again before it is read back, so the
    // last check sees what the controller left there.
    m_keychain.setFailing(true);
    controller = opened();
    EXPECT_EQ(controller->account(), State::signedOut());
    m_keychain.setFailing(false);
    EXPECT_EQ(token(), QStringLiteral("tok"));

    // Signed in: the panel opens and the quota is asked for; a 401 signs out.
    m_fake.setJson(QStringLiteral("/api/v1/infos/user"), "{}", 401);
    controller = opened();
    EXPECT_TRUE(controller->isAccountExpanded());
    EXPECT_EQ(controller->username(), QStringLiteral("reader"));
    ASSERT_TRUE(test::waitFor([&] { return controller->account() == State::signedOut(); }, 120000));
    EXPECT_EQ(controller->errorMessage(), QStringLiteral("Your OpenSubtitles session has expired \u2014 sign in again."));

    // No key: nothing at all is sent.
    const qsizetype sent = m_fake.requests().size();
    controller = opened(std::nullopt);
    EXPECT_EQ(controller->account(), State::noKey());
    EXPECT_FALSE(controller->canSearch());
    // Lets queued work run first, so a request that was merely put off would still be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_fake.requests().size(), sent);
}

TEST_F(SubtitleSearchControllerTest, DownloadEndingAfterTheWindowClosedStillSwitchesItOn)
{
    serveDownload();
    // The held answer keeps the download running for certain when the window is deleted.
    m_fake.hold(QStringLiteral("/files/s.srt"));
    QPointer<SubtitleSearchController> controller = makeController();
    // Takes the controller away from m_owner, so that its end depends on the window and the
    // running download. The QPointer turns null when it is deleted, which the last check waits
    // for.
    controller->setParent(nullptr);
    auto* dialog = new SubtitleSearchDialog(controller, {});
    controller->loadInitialState();
    waitIdle(*controller);
    controller->download(hit(QStringLiteral("en")));
    ASSERT_TRUE(test::waitFor([&] { return m_fake.heldCount() == 1; }, 120000));
    delete dialog;
    ASSERT_TRUE(controller);
    m_fake.release(QStringLiteral("/files/s.srt"));
    ASSERT_TRUE(test::waitFor([&] { return !m_video.added.isEmpty(); }, 120000));
    EXPECT_EQ(m_video.added.first(), m_videoFolder + QStringLiteral("/The.Movie.2019.1080p.x264.en.srt"));
    // With nothing left to do the controller goes.
    EXPECT_TRUE(test::waitFor([&] { return controller.isNull(); }, 120000));
}

} // namespace
} // namespace varnel
