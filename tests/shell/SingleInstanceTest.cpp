#include "shell/OpenedFileRouter.h"
#include "shell/SingleInstance.h"

#include "FakeOpenedFileServices.h"
#include "support/TempDir.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrentRun>
#include <QFuture>
#include <QTest>

#include <gtest/gtest.h>

namespace varnel {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    QString socketPath() const { return m_dir.file(QStringLiteral("olvex-varnel.socket")); }

    // A second start, as main() runs it: blocking, on a thread of its own while this thread's
    // event loop serves the first instance.
    bool handOffFromSecondStart(const QStringList& paths)
    {
        const QString path = socketPath();
        QFuture<bool> result = QtConcurrent::run([path, paths] { return SingleInstance(path).handOff(paths); });
        while (!result.isFinished())
            QTest::qWait(5);
        return result.result();
    }

    test::TempDir m_dir;
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsFilesToTheFirstWhichRoutesThemAfterAcceptance)
{
    SingleInstance first(socketPath());
    ASSERT_TRUE(first.listen());
    test::OpenedFileLog log;
    test::FakeOpenedFileLibrary library;
    test::FakePlayer player(log);
    test::FakeVideoSession video(log);
    test::FakeMainWindow window(log);
    OpenedFileRouter router(library, player, video, window, false);
    QObject::connect(&first, &SingleInstance::filesReceived, &router,
        qOverload<const QStringList&>(&OpenedFileRouter::handOver));

    EXPECT_TRUE(handOffFromSecondStart({"/music/other.flac", "/films/clip.mkv"}));
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(router.heldFiles(), (QStringList{"/music/other.flac", "/films/clip.mkv"}));

    router.setAccepted(true);
    EXPECT_TRUE(handOffFromSecondStart({"/music/third.mp3"}));
    EXPECT_EQ(log.events, (QStringList{"play /music/other.flac", "show", "video /films/clip.mkv", "show",
                              "play /music/third.mp3", "show"}));
}

TEST_F(SingleInstanceTest, AStartWithoutFilesStillReachesTheFirst)
{
    SingleInstance first(socketPath());
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::filesReceived);
    EXPECT_TRUE(handOffFromSecondStart({}));
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(received[0][0].toStringList().isEmpty());
}

TEST_F(SingleInstanceTest, WithoutARunningInstanceTheHandOffFailsAndTheStartListens)
{
    EXPECT_FALSE(SingleInstance(socketPath()).handOff({"/a.mp3"}, 500));
    SingleInstance first(socketPath());
    ASSERT_TRUE(first.listen());
    EXPECT_FALSE(SingleInstance(socketPath()).listen()) << "a second listener while the first runs";
    EXPECT_EQ(QFileInfo(socketPath()).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup
                  | QFileDevice::WriteGroup),
        QFileDevice::Permissions());
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedInstanceIsReplaced)
{
    {
        // A listener whose socket file outlives it, as after a crash.
        QLocalServer crashed;
        ASSERT_TRUE(crashed.listen(socketPath()));
        crashed.close();
        m_dir.write(QStringLiteral("olvex-varnel.socket"), {});
    }
    ASSERT_TRUE(QFileInfo::exists(socketPath()));
    SingleInstance next(socketPath());
    EXPECT_TRUE(next.listen());
    EXPECT_TRUE(handOffFromSecondStart({"/a.mp3"}));
}

TEST_F(SingleInstanceTest, MalformedMessagesAreDroppedAndTheListenerKeepsServing)
{
    SingleInstance first(socketPath());
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::filesReceived);

    const QList<QByteArray> bad = {
        QByteArray("\x00\x00\x00\x05hello", 9),                            // not JSON
        QByteArray("\x00\x00\x00\x0b{\"files\":3}", 15),                   // not a list
        QByteArray("\x00\x00\x00\x14{\"files\":[\"rel.mp3\"]}", 24),       // not absolute
        QByteArray("\x7f\xff\xff\xff", 4),                                 // far too long
    };
    for (const QByteArray& message : bad) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(message);
        socket.flush();
        QTest::qWait(50);
        EXPECT_FALSE(socket.readAll().contains("ok")) << message.toHex().constData();
    }
    EXPECT_EQ(received.size(), 0);
    EXPECT_TRUE(handOffFromSecondStart({"/fine.mp3"}));
    EXPECT_EQ(received.size(), 1);
}

TEST(SingleInstanceLaunchTest, OnlyPlainFileLaunchesHandOff)
{
    EXPECT_TRUE(SingleInstance::isPlainFileLaunch({"varnel"}));
    EXPECT_TRUE(SingleInstance::isPlainFileLaunch({"varnel", "song.mp3", "/films/a.mkv"}));
    EXPECT_TRUE(SingleInstance::isPlainFileLaunch({"-weird-program-name", "song.mp3"}));
    EXPECT_FALSE(SingleInstance::isPlainFileLaunch({"varnel", "-prepare", "/films"}));
    EXPECT_FALSE(SingleInstance::isPlainFileLaunch({"varnel", "song.mp3", "-toolsetup-test"}));
}

TEST_F(SingleInstanceTest, TheDefaultSocketLivesInTheUserRuntimeFolder)
{
    test::ScopedEnv env("XDG_RUNTIME_DIR", m_dir.path());
    EXPECT_EQ(SingleInstance::defaultSocketPath(), socketPath());
}

} // namespace
} // namespace varnel
