// The libsecret backend against a real gnome-keyring-daemon on a private session bus.
#include "KeychainContract.h"

#include "server/ServerKeychain.h"
#include "support/SecretServiceDaemon.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace varnel {
namespace {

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
        if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
            GTEST_SKIP() << "secret-tool is not installed.";
        if (!keyring.startError().isEmpty())
            GTEST_SKIP() << keyring.startError().toStdString();
    }

    test::SecretServiceDaemon& keyring = test::SecretServiceDaemon::shared();
};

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

TEST_F(SecretServiceKeychainTest, AnItemInALockedKeyringIsAnErrorAndNotAnAbsence)
{
    const QString prefix = QStringLiteral("varnel-locked-%1").arg(QCoreApplication::applicationPid());
    const auto store = makeSecretServiceKeychain();
    const QString stored = prefix + QStringLiteral("-stored");
    const QString absent = prefix + QStringLiteral("-absent");
    ASSERT_TRUE(store->save(QStringLiteral("kept"), stored));

    ASSERT_TRUE(keyring.lockDefaultCollection());
    // The lookup's unlock prompt can't be shown, so it ends dismissed.
    const KeychainRead locked = store->read(stored);
    EXPECT_EQ(locked.status, KeychainRead::Status::Error);
    EXPECT_EQ(locked.errorMessage, QString::fromLatin1(KeychainStore::kLockedMessage));
    EXPECT_TRUE(locked.value.isEmpty());
    EXPECT_EQ(store->read(absent).status, KeychainRead::Status::NotFound);

    ASSERT_TRUE(keyring.unlockDefaultCollection());
    EXPECT_EQ(store->read(stored).value, QStringLiteral("kept"));
    EXPECT_TRUE(store->remove(stored));
}

} // namespace
} // namespace varnel
