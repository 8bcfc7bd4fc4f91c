/*
 * Checks the search window over a controller fed by the fake service: what it shows, hides or
 * disables in each state, and that it is gone after closing. In the dialog tests open() builds
 * both and waits for the first search; a test then acts through the widgets or the controller and
 * reads the widgets back, holding an answer at the fake where a passing state has to last. Some
 * states are also saved as pictures. The last test stands apart from the fixture and opens the
 * window through presentSubtitleSearch on a VideoSession.
 */
#include "SubtitleServiceFixture.h"

#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexTheme.h"
#include "subtitles/SubtitleSearchController.h"
#include "subtitles/SubtitleSearchDialog.h"
#include "subtitles/SubtitleSearchWindow.h"
#include "video/VideoSession.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace varnel {
namespace {

using State = OpenSubtitlesSessionState;

// Three hits make three rows. The second has markup in its file name and no release, so the name
// itself must appear as plain text.
const QByteArray kHits = R"({"data":[
    {"attributes":{"language":"en","release":"The.Movie.2019.1080p.BluRay","download_count":1520,"moviehash_match":true,
                   "files":[{"file_id":1,"file_name":"The.Movie.2019.1080p.BluRay.x264-GROUP.srt"}]}},
    {"attributes":{"language":"en","download_count":980,"files":[{"file_id":2,"file_name":"<b>the movie</b>.srt"}]}},
    {"attributes":{"language":"en","release":"WEB","download_count":75,"files":[{"file_id":3,"file_name":"movie.web.srt"}]}}]})";

class SubtitleSearchDialogTest : public test::SubtitleServiceFixture {
protected:
    // The dark theme is fixed, so the saved pictures do not change with the desktop's setting.
    void SetUp() override
    {
        SubtitleServiceFixture::SetUp();
        olvex::OlvexAppearance::setPolicy(olvex::OlvexAppearancePolicy::darkOnly);
        olvex::OlvexTheme::apply(*qApp);
        m_fake.setJson(QStringLiteral("/api/v1/subtitles"), kHits);
    }

    // The window over a controller opened on a video (the file need not exist: no hash then).
    SubtitleSearchDialog* open(std::optional<QString> key = QString::fromLatin1(test::kTestKey))
    {
        SubtitleSearchController::Services services;
        services.video.currentVideoPath = [] { return std::optional<QString>(QStringLiteral("/nowhere/The.Movie.2019.mkv")); };
        services.video.addSubtitleFile = [](const QString&) {};
        services.convertedCopiesFolder = [this] { return m_dir.file(QStringLiteral("Converted")); };
        // Made without a parent and handed to the dialog; the tests reach it through
        // dialog->controller().
        auto* controller = new SubtitleSearchController(settings(std::move(key)), std::move(services));
        // Links are collected in m_opened instead of being opened in a browser. Calling open()
        // again deletes the dialog from before.
        m_dialog.reset(new SubtitleSearchDialog(controller, [this](const QUrl& url) { m_opened.append(url); }));
        controller->loadInitialState();
        // Not a fatal check, because those can only be used in functions that return nothing.
        EXPECT_TRUE(test::waitFor([controller] { return !controller->isSearching(); }, 120000));
        return m_dialog.get();
    }

    // Shows the window and runs the pending events before the picture is taken, so that layout and
    // changed texts are in it. The file goes to a folder beside the test program, under a fixed
    // name, and replaces the one from an earlier run.
    void shoot(const QString& name)
    {
        m_dialog->show();
        QCoreApplication::processEvents();
        const QPixmap shot = m_dialog->grab();
        ASSERT_FALSE(shot.isNull());
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
        QDir().mkpath(folder);
        EXPECT_TRUE(shot.save(folder + QStringLiteral("/subtitle-search-") + name + QStringLiteral(".png")));
    }

    std::unique_ptr<SubtitleSearchDialog> m_dialog;
    QList<QUrl> m_opened;
};

TEST_F(SubtitleSearchDialogTest, NoKeyShowsTheBannerAndDisablesSearchAndSignIn)
{
    SubtitleSearchDialog* dialog = open(std::nullopt);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Find Subtitles"));
    EXPECT_EQ(dialog->size(), QSize(560, 580));
    // The window has not been shown yet, so isVisible() would be false for every part of it;
    // isHidden() tells about the part itself.
    EXPECT_FALSE(dialog->banner()->isHidden());
    EXPECT_FALSE(dialog->searchButton()->isEnabled());
    EXPECT_EQ(dialog->queryField()->text(), QStringLiteral("The Movie 2019"));
    dialog->controller()->setAccountExpanded(true);
    const QList<QLineEdit*> fields = dialog->signInForm()->findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 2);
    for (QLineEdit* field : fields)
        EXPECT_FALSE(field->isEnabled());
    // The form has several labels, so it is enough that one which is not hidden carries the text.
    bool devLine = false;
    for (QLabel* label : dialog->signInForm()->findChildren<QLabel*>())
        devLine |= !label->isHidden() && label->text() == QStringLiteral("Sign-in is unavailable in this development build.");
    EXPECT_TRUE(devLine);
    EXPECT_TRUE(m_fake.requests().isEmpty());
    shoot(QStringLiteral("no-key"));
}

TEST_F(SubtitleSearchDialogTest, RowsShowServiceTextPlainlyAndOneDownloadAtATime)
{
    m_fake.setJson(QStringLiteral("/api/v1/download"),
                   "{\"link\":\"" + m_fake.url(QStringLiteral("/files/s.srt")).toUtf8() + "\"}");
    // Without holding the answer the download could end before the running state is looked at.
    m_fake.hold(QStringLiteral("/api/v1/download"));
    SubtitleSearchDialog* dialog = open();
    ASSERT_TRUE(dialog->banner()->isHidden());
    QList<olvex::OlvexButton*> buttons = dialog->downloadButtons();
    ASSERT_EQ(buttons.size(), 3);
    // Counted so that the format check cannot pass by finding no such label. With automatic format
    // Qt would take the tags as markup and show the name in bold.
    int markupLabels = 0;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("<b>"))) {
            ++markupLabels;
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_EQ(markupLabels, 1);
    shoot(QStringLiteral("signed-out"));

    buttons[1]->click();
    ASSERT_TRUE(test::waitFor([&] { return m_fake.heldCount() == 1; }, 120000));
    QCoreApplication::processEvents();
    // Fetched again, because the list from before the click still has the button of the row that
    // is now running.
    buttons = dialog->downloadButtons();
    ASSERT_EQ(buttons.size(), 2); // the running row shows progress instead
    for (olvex::OlvexButton* button : buttons)
        EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(dialog->messageLine()->text(), QStringLiteral("Downloading\u2026"));
    m_fake.release(QStringLiteral("/api/v1/download"));
    // Only the end of the download matters here, not whether a file was saved.
    ASSERT_TRUE(test::waitFor([&] { return !dialog->controller()->downloadingID(); }, 120000));
}

TEST_F(SubtitleSearchDialogTest, AccountStatesForReview)
{
    m_fake.setJson(QStringLiteral("/api/v1/login"), "{}", 401);
    SubtitleSearchDialog* dialog = open();
    SubtitleSearchController* controller = dialog->controller();
    controller->setAccountExpanded(true);
    controller->setUsername(QStringLiteral("reader"));
    controller->setPassword(QStringLiteral("secret"));
    // The consent text is the checkbox's label.
    dialog->show();
    QLabel* consentText = nullptr;
    for (QLabel* label : dialog->signInForm()->findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("I understand and authorise")))
            consentText = label;
    }
    ASSERT_TRUE(consentText);
    // The click goes to the text and not to the box, and must still set the consent. The window is
    // shown beforehand so that the label can take the click.
    QTest::mouseClick(consentText, Qt::LeftButton);
    EXPECT_TRUE(controller->credentialConsent());
    controller->signIn();
    ASSERT_TRUE(test::waitFor([&] { return controller->account().kind() == State::Kind::failed; }, 120000));
    shoot(QStringLiteral("failed"));

    m_fake.setJson(QStringLiteral("/api/v1/login"), R"({"token":"t"})");
    m_fake.setJson(QStringLiteral("/api/v1/infos/user"), R"({"data":{"remaining_downloads":20}})");
    // Holds the login so that the picture of the signing-in state can be taken before the answer
    // arrives.
    m_fake.hold(QStringLiteral("/api/v1/login"));
    // The failed attempt has used up the consent, so it is given again.
    controller->setCredentialConsent(true);
    controller->signIn();
    shoot(QStringLiteral("signing-in"));
    m_fake.release(QStringLiteral("/api/v1/login"));
    ASSERT_TRUE(test::waitFor([&] { return controller->account().isSignedIn(); }, 120000));
    shoot(QStringLiteral("signed-in"));
    EXPECT_EQ(controller->accountTitle(), QStringLiteral("OpenSubtitles account: reader"));
}

} // namespace
} // namespace varnel

namespace varnel {
namespace {

// Uses an empty session, so the window opens without a title and starts no search. Both objects
// are watched through QPointer, because closing the window must lead to the deletion of the
// controller as well.
TEST(SubtitleSearchWindowTest, OpensForTheSessionAndGoesAwayWhenClosed)
{
    InMemoryKeychain keychain;
    // Set before the session and the window exist, so that neither reads the user's real keyring.
    KeychainStore::setShared(&keychain);
    test::TempDir dir;
    UserDefaults defaults(dir.file(QStringLiteral("defaults.json")));
    VideoSession::Services services;
    services.defaults = &defaults;
    VideoSession session(std::move(services));

    QPointer<SubtitleSearchDialog> dialog = presentSubtitleSearch(session, nullptr, {});
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Find Subtitles"));
    // No video loaded: nothing to search for.
    EXPECT_TRUE(dialog->queryField()->text().isEmpty());
    EXPECT_FALSE(dialog->controller()->isSearching());
    QPointer<SubtitleSearchController> controller = dialog->controller();
    dialog->close();
    EXPECT_TRUE(test::waitFor([&] { return dialog.isNull() && controller.isNull(); }, 120000));
    // The shared pointer refers to a local object. It is cleared after the window and the
    // controller are gone and before that object leaves scope.
    KeychainStore::setShared(nullptr);
}

} // namespace
} // namespace varnel
