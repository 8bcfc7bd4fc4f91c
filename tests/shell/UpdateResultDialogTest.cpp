/*
 * Runs a real AppUpdater against a local feed server and checks the message box that
 * UpdateResultDialog shows for each outcome. A test sets the server's answer first, then calls
 * userCheck(), which returns once the check has finished, and then reads the dialog. Links go to a
 * recording hook, so clicking the download button leaves its address in m_opened.
 */
#include "FeedServer.h"

#include "platform/UserDefaults.h"
#include "shell/AppUpdater.h"
#include "shell/ShellDefaultsKeys.h"
#include "shell/UpdateResultDialog.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace varnel {
namespace {

class UpdateResultDialogTest : public ::testing::Test {
protected:
    UpdateResultDialogTest()
    {
        // Automatic checks are switched off before the updater is built and started, so the check
        // that a test waits for is the one it asked for itself.
        m_defaults.setBool(QString::fromLatin1(defaults_keys::kUpdateAutomaticChecks), false);
        AppUpdater::Config config;
        config.feedUrl = m_server.url();
        config.currentVersion = QStringLiteral("7");
        config.displayVersion = QStringLiteral("1.7");
        m_updater = std::make_unique<AppUpdater>(config, m_defaults);
        ShellWindowHooks hooks;
        hooks.openUrl = [this](const QUrl& url) { m_opened.push_back(url); };
        m_presenter = std::make_unique<UpdateResultDialog>(*m_updater, hooks);
        m_updater->startIfNeeded();
    }

    void userCheck()
    {
        // The spy is created before the check starts, so the signal can't slip by unseen. The wait
        // ends with the signal, or fails after 10 seconds.
        QSignalSpy finished(m_updater.get(), &AppUpdater::checkFinished);
        m_updater->checkForUpdates();
        ASSERT_TRUE(finished.wait(10000));
    }

    // Returns null when no button has this text, which the up-to-date test uses to show that no
    // download is offered. The dialog itself must exist, so callers assert that first.
    QAbstractButton* button(const QString& text) const
    {
        for (QAbstractButton* candidate : m_presenter->dialog()->buttons())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }

    // Members are destroyed from the bottom up: the presenter goes before the updater it was
    // given, and both go before the server and the defaults they work with.
    test::TempDir m_dir;
    UserDefaults m_defaults{m_dir.file(QStringLiteral("defaults.json"))};
    test::FeedServer m_server;
    std::unique_ptr<AppUpdater> m_updater;
    std::unique_ptr<UpdateResultDialog> m_presenter;
    std::vector<QUrl> m_opened;
};

TEST_F(UpdateResultDialogTest, AUserCheckSaysUpToDate)
{
    // The feed offers build 7, equal to currentVersion, so there is nothing newer. The next test
    // offers 8 against the same 7.
    m_server.respond(200, test::appcastWith(QStringLiteral("7"), QStringLiteral("1.7"), QStringLiteral("https://example.invalid/")));
    userCheck();
    ASSERT_NE(m_presenter->dialog(), nullptr);
    EXPECT_EQ(m_presenter->dialog()->text(), QStringLiteral("You're up to date"));
    EXPECT_EQ(button(QString::fromLatin1(UpdateResultDialog::kDownloadButton)), nullptr);
}

TEST_F(UpdateResultDialogTest, ANewVersionOffersItsDownloadPageAndNothingElse)
{
    m_server.respond(200, test::appcastWith(QStringLiteral("8"), QStringLiteral("1.8"),
                                            QStringLiteral("https://example.invalid/download")));
    userCheck();
    ASSERT_NE(m_presenter->dialog(), nullptr);
    EXPECT_EQ(m_presenter->dialog()->text(), QStringLiteral("A new version of Olvex Varnel Media Player is available"));
    QAbstractButton* download = button(QString::fromLatin1(UpdateResultDialog::kDownloadButton));
    ASSERT_NE(download, nullptr);
    download->click();
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], QUrl(QStringLiteral("https://example.invalid/download")));
}

TEST_F(UpdateResultDialogTest, AFailedUserCheckSaysSo)
{
    m_server.respond(500, "no");
    userCheck();
    ASSERT_NE(m_presenter->dialog(), nullptr);
    EXPECT_EQ(m_presenter->dialog()->text(), QStringLiteral("Couldn't check for updates"));
    EXPECT_FALSE(m_presenter->dialog()->informativeText().isEmpty());
}

} // namespace
} // namespace varnel
