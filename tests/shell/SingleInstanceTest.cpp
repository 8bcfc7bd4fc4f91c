/*
 * Tests how a second start of the player hands its files to the instance already running, over a
 * local socket in a temporary folder. Where both sides live in one process, the listener stays on
 * the test's thread and the second start runs on a pool thread, so the event loop here must turn
 * before a request is answered. The files then come out of the filesReceived signal, which a spy,
 * a lambda or a router picks up. A lock file beside the socket decides who may listen, and the
 * race test proves that with real child processes.
 */
#include "shell/InstanceLock.h"
#include "shell/OpenedFileRouter.h"
#include "shell/SingleInstance.h"

#include "FakeOpenedFileServices.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrentRun>
#include <QFuture>
#include <QTest>

#include <array>
#include <cstdio>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// GoogleTest builds a new fixture for each test, so each one gets its own folder and no socket or
// lock is carried over from the test before.
class SingleInstanceTest : public ::testing::Test {
protected:
    // The file name must equal the one defaultSocketPath() ends in, because the last test compares
    // the two paths.
    QString socketPath() const { return m_dir.file(QStringLiteral("olvex-varnel.socket")); }

    // A second start, as main() runs it: blocking, on a thread of its own while this thread's
    // event loop serves the first instance.
    bool handOffFromSecondStart(const QStringList& paths)
    {
        const QString path = socketPath();
        // The lambda copies its inputs and builds its SingleInstance on the pool thread, so it
        // shares no object with the test's thread.
        QFuture<bool> result = QtConcurrent::run([path, paths] { return SingleInstance(path).handOff(paths); });
        // qWait() runs the event loop between checks. Blocking in waitForFinished() instead would
        // keep the listener from reading the request, and the hand-off would get no answer.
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

    // True means the first instance took the list, not that anything was opened: the log stays
    // empty and the router holds both files in the order given.
    EXPECT_TRUE(handOffFromSecondStart({"/music/other.flac", "/films/clip.mkv"}));
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(router.heldFiles(), (QStringList{"/music/other.flac", "/films/clip.mkv"}));

    router.setAccepted(true);
    EXPECT_TRUE(handOffFromSecondStart({"/music/third.mp3"}));
    // Acceptance releases the held files in order, the .flac to the player and the .mkv to the
    // video session, each followed by showing the window. The third file comes after acceptance,
    // so it is played without being held.
    EXPECT_EQ(log.events, (QStringList{"play /music/other.flac", "show", "video /films/clip.mkv", "show",
                              "play /music/third.mp3", "show"}));
}

TEST_F(SingleInstanceTest, AStartWithoutFilesStillReachesTheFirst)
{
    SingleInstance first(socketPath());
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::filesReceived);
    EXPECT_TRUE(handOffFromSecondStart({}));
    // An empty list is still a message: the signal fires once and carries no paths. This must be
    // an ASSERT because received[0] needs an entry.
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(received[0][0].toStringList().isEmpty());
}

TEST_F(SingleInstanceTest, WithoutARunningInstanceTheHandOffFailsAndTheStartListens)
{
    EXPECT_FALSE(SingleInstance(socketPath()).handOff({"/a.mp3"}, 500));
    SingleInstance first(socketPath());
    ASSERT_TRUE(first.listen());
    EXPECT_FALSE(SingleInstance(socketPath()).listen()) << "a second listener while the first runs";
    // The mask keeps only the group and other bits, so the result is empty when the socket belongs
    // to its owner alone: mode 0600 passes and 0660 does not.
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
        // An empty file at the path is enough for the case, since binding a local socket to a path
        // that exists fails until the file is removed.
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

    // A message starts with a four-byte length, highest byte first: 00 00 00 05 announces the five
    // bytes of "hello", nine bytes in all. The sizes are given explicitly because QByteArray would
    // otherwise end the data at the first zero byte.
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
        // The listener shares this thread, so it can read and judge the message only while the
        // event loop runs here.
        QTest::qWait(50);
        EXPECT_FALSE(socket.readAll().contains("ok")) << message.toHex().constData();
    }
    EXPECT_EQ(received.size(), 0);
    EXPECT_TRUE(handOffFromSecondStart({"/fine.mp3"}));
    EXPECT_EQ(received.size(), 1);
}

TEST_F(SingleInstanceTest, DeletingTheInstanceWithAClientConnectedIsClean)
{
    auto first = std::make_unique<SingleInstance>(socketPath());
    ASSERT_TRUE(first->listen());
    QLocalSocket client;
    client.connectToServer(socketPath());
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write(QByteArray("\x00\x00", 2)); // half a header: the server keeps it pending
    client.flush();
    // waitForConnected() can succeed before the server object has picked up the connection, so the
    // count is polled with the event loop running.
    QTRY_COMPARE_WITH_TIMEOUT(first->connectedClients(), 1, 5000);
    first.reset(); // the sanitizer build reports any touch of the freed instance here
    QTRY_VERIFY_WITH_TIMEOUT(client.state() == QLocalSocket::UnconnectedState, 5000);
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
    SingleInstance next(socketPath());
    EXPECT_TRUE(next.listen()) << "the lock went with the instance";
}

TEST_F(SingleInstanceTest, TheListenerAnswersBeforeAnyoneActsOnTheFiles)
{
    SingleInstance first(socketPath());
    ASSERT_TRUE(first.listen());
    const QString path = socketPath();
    QStringList many;
    // 1500 paths of about 20 characters make a message of roughly 35 KB, which may reach the
    // listener in more than one piece.
    for (int index = 0; index < 1500; ++index)
        many.append(QStringLiteral("/music/track-%1.mp3").arg(index));
    QFuture<bool> secondStart = QtConcurrent::run([path, many] { return SingleInstance(path).handOff(many); });

    // The receiver holds this thread until the sender has its answer: a listener that
    // answered only after its receivers returned would leave the sender waiting here.
    bool answeredFirst = false;
    QObject::connect(&first, &SingleInstance::filesReceived, &first, [&](const QStringList& paths) {
        EXPECT_EQ(paths.size(), 1500);
        // The limit turns a wrong order into a failed expectation instead of a hang. It is shorter
        // than the 30 seconds allowed below, so the receiver gives up first.
        QDeadlineTimer limit(20000);
        while (!secondStart.isFinished() && !limit.hasExpired())
            QThread::msleep(1);
        answeredFirst = secondStart.isFinished() && secondStart.result();
    });
    QTRY_VERIFY_WITH_TIMEOUT(secondStart.isFinished(), 30000);
    EXPECT_TRUE(answeredFirst);
}

TEST_F(SingleInstanceTest, AStartNeverListensBesideAnInstanceThatHoldsTheLock)
{
    // A running instance that doesn't answer: it holds the lock but its socket is silent.
    InstanceLock running;
    // The lock is the socket path with ".lock" added. Holding it without listening looks to other
    // starts like a running instance that has hung.
    ASSERT_TRUE(running.tryAcquire(socketPath() + QStringLiteral(".lock")));
    SingleInstance second(socketPath());
    // Unanswered is the third outcome: the files weren't taken, yet this start may not listen
    // either. Once the lock is released, the same object can try again and becomes the running
    // one.
    EXPECT_EQ(second.handOffOrListen({"/a.mp3"}, 300), SingleInstance::Role::Unanswered);
    EXPECT_FALSE(second.isListening());

    running.release();
    EXPECT_EQ(second.handOffOrListen({"/a.mp3"}, 300), SingleInstance::Role::Running);
    EXPECT_TRUE(second.isListening());
    QFuture<SingleInstance::Role> thirdStart = QtConcurrent::run([path = socketPath()] {
        return SingleInstance(path).handOffOrListen({"/b.mp3"});
    });
    QTRY_VERIFY_WITH_TIMEOUT(thirdStart.isFinished(), 30000);
    EXPECT_EQ(thirdStart.result(), SingleInstance::Role::HandedOff);
}

// One start of a race, run in a child process: waits for "go" on standard input, then prints
// the role it took. The one that runs stays until the other hands its file over.
void startWhenTold(const QString& path)
{
    QFile input;
    ASSERT_TRUE(input.open(stdin, QIODevice::ReadOnly));
    // Blocks until the parent writes its line, so process start-up is mostly over before the two
    // children compete.
    input.readLine();
    SingleInstance instance(path);
    const SingleInstance::Role role = instance.handOffOrListen({QStringLiteral("/race/file.mp3")});
    std::printf("role %d\n", int(role));
    std::fflush(stdout);
    if (role == SingleInstance::Role::Running) {
        // wait() runs the event loop that serves the other child's hand-off. If no file comes
        // within a minute the assertion fails, which the parent sees as a non-zero exit code.
        QSignalSpy received(&instance, &SingleInstance::filesReceived);
        ASSERT_TRUE(received.wait(60000));
        std::printf("received\n");
    }
}

TEST_F(SingleInstanceTest, TwoStartsAtTheSameMomentMakeExactlyOneInstance)
{
    // The test starts its own executable again, filtered to this same test, and the variable marks
    // the child. Without this early return each child would start two more.
    if (const QString childSocket = qEnvironmentVariable("VARNEL_RACE_SOCKET"); !childSocket.isEmpty()) {
        startWhenTold(childSocket);
        return;
    }
    for (int round = 0; round < 20; ++round) {
        // A new path for each round keeps the socket and lock of one round from deciding the next.
        const QString path = m_dir.file(QStringLiteral("race-%1.socket").arg(round));
        std::array<QProcess, 2> starts;
        for (QProcess& start : starts) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VARNEL_RACE_SOCKET"), path);
            start.setProcessEnvironment(env);
            start.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SingleInstanceTest.TwoStartsAtTheSameMomentMakeExactlyOneInstance")});
            ASSERT_TRUE(start.waitForStarted(30000));
        }
        for (QProcess& start : starts)
            start.write("go\n");
        // No event loop runs here, so the written bytes could stay in QProcess's buffer and the
        // children would wait on; this call pushes them out.
        for (QProcess& start : starts)
            ASSERT_TRUE(start.waitForBytesWritten(30000));
        int running = 0;
        int handedOff = 0;
        for (QProcess& start : starts) {
            // Longer than the child's own 60-second wait, so a child left without a partner
            // reports its failure itself before the parent gives up.
            ASSERT_TRUE(start.waitForFinished(90000)) << "round " << round;
            const QByteArray output = start.readAllStandardOutput();
            EXPECT_EQ(start.exitCode(), 0) << output.constData();
            // The child's output also holds GoogleTest's own text, so the role is searched for.
            // The bool adds 1 or 0, and a correct round ends with one of each role.
            running += output.contains(QByteArray("role ") + QByteArray::number(int(SingleInstance::Role::Running)));
            handedOff += output.contains(QByteArray("role ") + QByteArray::number(int(SingleInstance::Role::HandedOff)));
        }
        EXPECT_EQ(running, 1) << "round " << round;
        EXPECT_EQ(handedOff, 1) << "round " << round;
    }
}

TEST(SingleInstanceLaunchTest, OnlyPlainFileLaunchesHandOff)
{
    // The first argument is the program name and is not examined, even when it begins with a dash.
    // A dash at the start of a later argument rules the hand-off out, wherever it stands; no files
    // at all still counts as plain.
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
