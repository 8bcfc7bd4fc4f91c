// main() for every test executable: a QApplication on the offscreen platform (unless the
// environment picks another), so tests can use widgets, timers and queued calls; and the
// application's keyring store in memory, so no test reaches the session's Secret Service (and
// starts a keyring daemon there) unless it makes a store of that kind itself. Converted copies
// go to the test's data folder unless a test names a volume root
// (ConvertedCopyStore::kTestVolumeRootVariable), also in the programs tests start. Each test
// process keeps its settings in a config folder of its own (under the one the environment
// gives), so tests running side by side never see each other's saved settings, such as the
// file dialog's QtProject.conf.
#include "platform/InMemoryKeychain.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("VARNEL_TEST_VOLUME_ROOT"))
        qputenv("VARNEL_TEST_VOLUME_ROOT", "");
    if (const QString config = qEnvironmentVariable("XDG_CONFIG_HOME"); !config.isEmpty()) {
        const QString own = QDir(config).filePath(QStringLiteral("process-%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(own);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(own));
    }
    QApplication app(argc, argv);
    varnel::InMemoryKeychain keychain;
    varnel::KeychainStore::setShared(&keychain);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    varnel::KeychainStore::setShared(nullptr);
    return result;
}
