// The system output against a private PulseAudio server with a null sink, started here.
#include "AudioTestSupport.h"

#include "support/PrivatePulseServer.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

TEST(PulseOutputTest, PlaysOneSecondThroughAPrivateServerAndReportsItsLoss)
{
    if (!test::PrivatePulseServer::isInstalled())
        GTEST_SKIP() << "pulseaudio is not installed";
    test::TempDir dir;
    test::PrivatePulseServer server(dir);
    if (!server.isUp())
        GTEST_SKIP() << "pulseaudio could not start here: " << server.log().toStdString();
    test::ScopedEnv environment("PULSE_SERVER", server.serverAddress());

    const QString file = test::makeAudio(dir.path(), "second.wav", "sine=frequency=440", 1.0);
    AudioPlayerEngine engine;
    int finished = 0;
    int changes = 0;
    engine.setOnTrackFinished([&] { ++finished; });
    engine.setOnConfigurationChanged([&] { ++changes; });
    audio::AudioError error;
    ASSERT_TRUE(engine.load(file, &error)) << error.message.toStdString();
    ASSERT_TRUE(engine.isRunning());

    engine.play();
    // PulseAudio's null sink may sleep through its first long block before it follows the
    // stream's latency; the position moves once it does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.currentTime() > 0.05; }, 5000)) << server.log().toStdString();
    QElapsedTimer clock;
    clock.start();
    const double startedAt = engine.currentTime();
    QProcess pactl;
    QProcessEnvironment pactlEnvironment = QProcessEnvironment::systemEnvironment();
    pactlEnvironment.insert("PULSE_SERVER", server.serverAddress());
    pactl.setProcessEnvironment(pactlEnvironment);
    pactl.start("pactl", {"list", "short", "sink-inputs"});
    pactl.waitForFinished(5000);
    EXPECT_FALSE(pactl.readAllStandardOutput().trimmed().isEmpty()) << "the stream plays on the server";

    ASSERT_TRUE(QTest::qWaitFor([&] { return finished > 0; }, 5000));
    // The null sink consumes in real time: the rest of the second takes about as long.
    EXPECT_GT(clock.elapsed(), (1.0 - startedAt) * 1000.0 * 0.8);
    EXPECT_DOUBLE_EQ(engine.currentTime(), 1.0);
    EXPECT_EQ(finished, 1);

    server.kill();
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 5000)) << "losing the server is a configuration change";
    EXPECT_FALSE(engine.isRunning());
    error = {};
    EXPECT_FALSE(engine.start(&error)) << "a start without a server is a failure, never a start";
    EXPECT_FALSE(error.message.isEmpty());
}

TEST(PulseOutputTest, StartWithoutAServerFailsWithAMessage)
{
    test::TempDir dir;
    test::ScopedEnv environment("PULSE_SERVER", "unix:" + dir.file("no-server"));
    AudioPlayerEngine engine;
    audio::AudioError error;
    EXPECT_FALSE(engine.load(test::makeAudio(dir.path(), "a.wav", "sine=frequency=440", 0.2), &error));
    EXPECT_TRUE(error.message.startsWith("The sound output couldn’t start")) << error.message.toStdString();
    EXPECT_FALSE(engine.isRunning());
}

TEST(PulseOutputTest, AServerThatNeverAnswersFailsTheStartInsteadOfHanging)
{
    test::TempDir dir;
    // Without the timeout, this start would wait for ever.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(dir.file("silent-server")));
    test::ScopedEnv environment("PULSE_SERVER", "unix:" + dir.file("silent-server"));
    AudioPlayerEngine engine;
    audio::AudioError error;
    QElapsedTimer clock;
    clock.start();
    // The engine's start blocks this thread, so the listener accepts nothing: the client's
    // connection waits in the backlog and no answer ever comes.
    EXPECT_FALSE(engine.start(&error));
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_TRUE(error.message.contains("does not answer"))
        << error.message.toStdString();
    EXPECT_FALSE(engine.isRunning());
}

} // namespace
