// The libsecret backend against a real gnome-keyring-daemon on the test's private session bus
// (scripts/test-env starts one with dbus-run-session).
#include "KeychainContract.h"

#include "server/ServerKeychain.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

namespace varnel {
namespace {

constexpr const char* kSecretsBusName = "org.freedesktop.secrets";

bool busNameHasOwner()
{
    QProcess probe;
    probe.start(QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
            QStringLiteral("string:") + QLatin1String(kSecretsBusName)});
    probe.waitForFinished(5000);
    return probe.exitCode() == 0 && probe.readAllStandardOutput().contains("boolean true");
}

// Runs secret-tool with `arguments`, feeding `input`; returns its standard output.
QByteArray secretTool(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(10000);
    return tool.readAllStandardOutput();
}

class SecretServiceKeychainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "No session bus: run the tests through scripts/test-env.";
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (daemon.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
            GTEST_SKIP() << "gnome-keyring-daemon or secret-tool is not installed.";
        if (busNameHasOwner())
            return; // A keyring already serves this bus; the test uses its own account names.

        // The keyring files go into a folder of the test's own; the password unlocks (and on
        // first use creates) the login keyring.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_keyringHome.path());
        m_daemon.setProcessEnvironment(environment);
        m_daemon.start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!m_daemon.waitForStarted(5000))
            GTEST_SKIP() << "gnome-keyring-daemon could not start: " << m_daemon.errorString().toStdString();
        // The daemon reads the password up to the end of its input.
        m_daemon.write("test-password");
        m_daemon.waitForBytesWritten(5000);
        m_daemon.closeWriteChannel();
        const QDeadlineTimer deadline(15000);
        while (!busNameHasOwner()) {
            if (deadline.hasExpired() || m_daemon.state() != QProcess::Running)
                GTEST_SKIP() << "gnome-keyring-daemon did not take the Secret Service name: "
                             << m_daemon.readAllStandardError().toStdString();
            m_daemon.waitForReadyRead(50);
        }
    }

    void TearDown() override
    {
        if (m_daemon.state() == QProcess::Running) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000))
                m_daemon.kill();
            m_daemon.waitForFinished(2000);
        }
    }

    test::TempDir m_keyringHome;
    QProcess m_daemon;
};

// One case only: the daemon owns a bus name that parallel cases would fight over.
TEST_F(SecretServiceKeychainTest, KeepsTheContractWithoutTouchingOtherServices)
{
    const QString prefix = QStringLiteral("varnel-test-%1").arg(QCoreApplication::applicationPid());
    const auto serverStore = makeSecretServiceKeychain(QString::fromLatin1(server_keychain::kServerService));
    const auto store = makeSecretServiceKeychain();
    const QString shared = prefix + QStringLiteral("-account");

    // The media server's item under the same account name must survive everything below.
    ASSERT_TRUE(serverStore->save(QStringLiteral("paired tokens"), shared));
    test::expectKeychainContract(*store, prefix);
    EXPECT_EQ(serverStore->read(shared).value, QStringLiteral("paired tokens"));

    // Other Secret Service clients see the same item by its attributes.
    ASSERT_TRUE(store->save(QStringLiteral("seen by secret-tool"), shared));
    EXPECT_EQ(secretTool({QStringLiteral("lookup"), QStringLiteral("service"), QString::fromLatin1(KeychainStore::kService),
                  QStringLiteral("account"), shared}),
        QByteArray("seen by secret-tool"));

    // An item another tool stored as bytes that are not text is an error, not an absence.
    secretTool({QStringLiteral("store"), QStringLiteral("--label=binary"), QStringLiteral("service"),
                   QString::fromLatin1(KeychainStore::kService), QStringLiteral("account"), shared},
        QByteArray("\xff\xfe\x80\x81", 4));
    EXPECT_EQ(store->read(shared).status, KeychainRead::Status::Error);

    EXPECT_TRUE(store->remove(shared));
    EXPECT_TRUE(serverStore->remove(shared));
    EXPECT_EQ(serverStore->read(shared).status, KeychainRead::Status::NotFound);
}

} // namespace
} // namespace varnel
