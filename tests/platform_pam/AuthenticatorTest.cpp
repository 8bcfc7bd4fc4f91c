/*
 * Checks password verification through PAM, in a direct and an asynchronous form, and the texts
 * shown for it. The fixture skips its tests unless the PAM wrapper is active, while the text
 * checks at the end run anywhere. The direct checks also follow the password's memory, since
 * verify() has to empty the caller's array and zero the bytes behind it.
 */
#include "platform/Authenticator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <optional>

namespace varnel {
namespace {

using Outcome = Authenticator::Outcome;

// The services come from with-pam-wrapper: "olvex-varnel" accepts "secret" for the user
// running the test; "olvex-varnel-denied" accepts it too but denies the account.
class AuthenticatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so without the wrapper no check
        // reaches the machine's real PAM services.
        if (qEnvironmentVariable("PAM_WRAPPER") != QLatin1String("1"))
            GTEST_SKIP() << "needs pam_wrapper: run it through CTest";
    }
};

TEST_F(AuthenticatorTest, TheAccountPasswordAndTheAccountCheckMustBothPass)
{
    struct Case {
        const char* service;
        QByteArray password;
        Outcome expected;
    };
    const Case cases[] = {
        {"olvex-varnel", "secret", Outcome::Succeeded},
        {"olvex-varnel", "wrong", Outcome::Failed},
        {"olvex-varnel", "", Outcome::Failed},
        {"olvex-varnel-denied", "secret", Outcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.service) + " / " + c.password.toStdString());
        // Built from pointer and size to get a buffer of its own; a plain copy would share the
        // table's bytes, and the wipe would reach them.
        QByteArray password(c.password.constData(), c.password.size());
        const QByteArray copy = password; // shares the bytes, as the dialog's copies would
        // constData() doesn't detach, so this points at the very buffer that verify() receives.
        const char* bytes = copy.constData();
        EXPECT_EQ(Authenticator(QString::fromLatin1(c.service)).verify(password), c.expected);
        EXPECT_TRUE(password.isEmpty());
        EXPECT_EQ(QByteArray(bytes, copy.size()), QByteArray(copy.size(), '\0')); // wiped in place
    }
}

TEST_F(AuthenticatorTest, AServiceThatCannotStartIsUnavailable)
{
    QByteArray password("secret");
    EXPECT_EQ(Authenticator(QStringLiteral("olvex-varnel/../x")).verify(password), Outcome::Unavailable);
}

TEST_F(AuthenticatorTest, TheAsyncCheckAnswersOnTheCallersThreadAndNotAfterItIsGone)
{
    QObject context;
    QEventLoop loop;
    std::optional<Outcome> answered;
    // The Authenticator is a temporary that is gone before the loop starts, so the check can't
    // depend on it. The answer has to arrive while the loop runs, because a quit() before exec()
    // has no effect.
    Authenticator().verifyAsync("secret", &context, [&](Outcome outcome) {
        answered = outcome;
        loop.quit();
    });
    loop.exec();
    EXPECT_EQ(answered, Outcome::Succeeded);

    auto* gone = new QObject;
    bool called = false;
    Authenticator().verifyAsync("wrong", gone, [&](Outcome) { called = true; });
    delete gone;
    // Waiting for the worker and then delivering queued events gives a late answer every chance to
    // arrive before the flag is read.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(AuthenticatorTexts, SayWhatHappened)
{
    EXPECT_EQ(Authenticator::prompt(QStringLiteral("enter Secure Mode")), QStringLiteral("Type your password to enter Secure Mode."));
    EXPECT_EQ(Authenticator::message(Outcome::Cancelled), QStringLiteral("Authentication was cancelled."));
    EXPECT_EQ(Authenticator::message(Outcome::Failed), QStringLiteral("Authentication failed."));
    EXPECT_EQ(Authenticator::message(Outcome::Unavailable), QStringLiteral("Authentication isn't available on this computer."));
}

} // namespace
} // namespace varnel
