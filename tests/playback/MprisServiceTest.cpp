/*
 * Tests the media player service over a real session bus, with the service and its client in one
 * process but on separate connections. Values travel from publish() through the service's
 * properties to the client, and method calls travel back and come out as signals of
 * NowPlayingCentre. The fixture skips its tests when no session bus is available. The last two
 * tests use NowPlayingCentre without the bus: one checks the fallback in a child process, the
 * other how elapsed time is worked out.
 */
#include "DBusSignalCatcher.h"
#include "MprisClient.h"
#include "platform/MprisService.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace varnel {
namespace {

constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

class MprisServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Gives null when there is no session bus, and the skip then keeps the test bodies from
        // using the null pointers.
        service = MprisService::createOnSessionBus();
        if (!service)
            GTEST_SKIP() << "no session bus (run under scripts/test-env)";
        client = std::make_unique<test::MprisClient>(service->serviceName());
        ASSERT_TRUE(client->isConnected());
    }

    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& args = {})
    {
        return client->call(interface, method, args);
    }
    QVariant property(const QString& interface, const QString& name) { return client->property(interface, name); }
    QVariantMap metadata() { return client->metadata(); }

    // The client is declared after the service and so destroyed first, closing its connection
    // while the service still exists.
    std::unique_ptr<MprisService> service;
    std::unique_ptr<test::MprisClient> client;
};

// A track of 245.5 seconds, standing at 10 seconds and playing at rate 1.25; the tests below
// derive their numbers from these.
NowPlayingCentre::Info song()
{
    return {"/music/a.flac", "Song", "Artist", "Album", 245.5, 10, 1.25};
}

// Nothing has been published yet, so this also fixes the starting state: stopped, with the MPRIS
// path that stands for no track.
TEST_F(MprisServiceTest, AnswersWhoItIs)
{
    // Only the start is compared, which leaves room for a suffix on the name.
    EXPECT_TRUE(service->serviceName().startsWith(MprisService::kServiceName));
    EXPECT_EQ(property("org.mpris.MediaPlayer2", "Identity").toString(), "Olvex Varnel Media Player");
    EXPECT_EQ(property("org.mpris.MediaPlayer2", "DesktopEntry").toString(), "olvex-varnel") << "the installed entry's name";
    EXPECT_TRUE(property("org.mpris.MediaPlayer2", "CanRaise").toBool());
    EXPECT_FALSE(property("org.mpris.MediaPlayer2", "CanQuit").toBool());
    EXPECT_EQ(property(kPlayer, "PlaybackStatus").toString(), "Stopped");
    EXPECT_EQ(metadata().value("mpris:trackid").value<QDBusObjectPath>().path(), "/org/mpris/MediaPlayer2/TrackList/NoTrack");
}

TEST_F(MprisServiceTest, PublishesTheNowPlayingEntries)
{
    service->publish(song(), NowPlayingCentre::PlaybackState::Playing);
    const QVariantMap meta = metadata();
    EXPECT_EQ(meta.value("xesam:title").toString(), "Song");
    EXPECT_EQ(meta.value("xesam:artist").toStringList(), QStringList{"Artist"});
    EXPECT_EQ(meta.value("xesam:album").toString(), "Album");
    // MPRIS counts in microseconds, so 245.5 seconds become 245,500,000.
    EXPECT_EQ(meta.value("mpris:length").toLongLong(), 245'500'000);
    EXPECT_EQ(property(kPlayer, "PlaybackStatus").toString(), "Playing");
    EXPECT_DOUBLE_EQ(property(kPlayer, "Rate").toDouble(), 1.25);
    // Position is computed at the moment of the read and runs on from 10 seconds. At rate 1.25 the
    // upper bound of 15 seconds allows four seconds of real time between publish() and this call.
    const qlonglong position = property(kPlayer, "Position").toLongLong();
    EXPECT_GE(position, 10'000'000);
    EXPECT_LT(position, 15'000'000);

    NowPlayingCentre::Info paused = song();
    paused.rate = 0;
    paused.elapsedSeconds = 20;
    service->publish(paused, NowPlayingCentre::PlaybackState::Paused);
    EXPECT_EQ(property(kPlayer, "PlaybackStatus").toString(), "Paused");
    EXPECT_EQ(property(kPlayer, "Position").toLongLong(), 20'000'000) << "no extrapolation while paused";

    // Publishing no info removes the previous track's entries instead of leaving them to be read
    // on.
    service->publish(std::nullopt, NowPlayingCentre::PlaybackState::Stopped);
    EXPECT_FALSE(metadata().contains("xesam:title"));
    EXPECT_EQ(property(kPlayer, "PlaybackStatus").toString(), "Stopped");
}

TEST_F(MprisServiceTest, AnnouncesChangesWithPropertiesChanged)
{
    test::DBusSignalCatcher catcher;
    // The subscription has to exist before publish(), as a signal sent earlier would not be
    // delivered to it.
    ASSERT_TRUE(client->connection().connect(service->serviceName(), MprisService::kObjectPath, "org.freedesktop.DBus.Properties",
                                "PropertiesChanged", &catcher, SLOT(onMessage(QDBusMessage))));
    service->publish(song(), NowPlayingCentre::PlaybackState::Playing);
    QTRY_VERIFY_WITH_TIMEOUT(!catcher.messages.isEmpty(), 5000);
    const QList<QVariant> args = catcher.messages.first().arguments();
    // PropertiesChanged carries the interface name, a map of changed values and a list of
    // invalidated names. Status and metadata must both be in the first signal.
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args[0].toString(), kPlayer);
    QVariantMap changed;
    args[1].value<QDBusArgument>() >> changed;
    EXPECT_EQ(changed.value("PlaybackStatus").toString(), "Playing");
    EXPECT_TRUE(changed.contains("Metadata"));
}

TEST_F(MprisServiceTest, MethodsBecomeCommands)
{
    QSignalSpy play(service.get(), &NowPlayingCentre::playRequested);
    QSignalSpy pause(service.get(), &NowPlayingCentre::pauseRequested);
    QSignalSpy toggle(service.get(), &NowPlayingCentre::togglePlayPauseRequested);
    QSignalSpy next(service.get(), &NowPlayingCentre::nextRequested);
    QSignalSpy previous(service.get(), &NowPlayingCentre::previousRequested);
    QSignalSpy position(service.get(), &NowPlayingCentre::changePositionRequested);
    QSignalSpy stop(service.get(), &NowPlayingCentre::stopRequested);
    QSignalSpy raise(service.get(), &NowPlayingCentre::raiseRequested);
    // Each call waits for its reply, so the service has handled all of them by the time the counts
    // are read. Every count must be exactly 1, which also shows that no method triggers another
    // one's signal, such as PlayPause raising play.
    for (const char* method : {"Play", "Pause", "PlayPause", "Next", "Previous", "Stop"})
        EXPECT_EQ(call(kPlayer, method).type(), QDBusMessage::ReplyMessage) << method;
    EXPECT_EQ(call("org.mpris.MediaPlayer2", "Raise").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(stop.count(), 1);
    EXPECT_EQ(raise.count(), 1);
    EXPECT_EQ(play.count(), 1);
    EXPECT_EQ(pause.count(), 1);
    EXPECT_EQ(toggle.count(), 1);
    EXPECT_EQ(next.count(), 1);
    EXPECT_EQ(previous.count(), 1);

    service->publish(song(), NowPlayingCentre::PlaybackState::Paused);
    // Taken after publish(), because SetPosition must name the track that is current.
    const QDBusObjectPath track(service->trackObjectPath());
    // The signal carries seconds: 61,500,000 microseconds arrive as 61.5.
    call(kPlayer, "SetPosition", {QVariant::fromValue(track), QVariant::fromValue<qlonglong>(61'500'000)});
    ASSERT_EQ(position.count(), 1);
    EXPECT_DOUBLE_EQ(position.at(0).at(0).toDouble(), 61.5);

    // A request naming another track is stale and ignored.
    call(kPlayer, "SetPosition", {QVariant::fromValue(QDBusObjectPath("/org/olvexvarnel/track/tother")), QVariant::fromValue<qlonglong>(5)});
    EXPECT_EQ(position.count(), 1);

    // Positions before the start or past the end of the track are ignored, not clamped.
    for (const qlonglong outside : {qlonglong{-1}, qlonglong{245'600'000}})
        call(kPlayer, "SetPosition", {QVariant::fromValue(track), QVariant::fromValue<qlonglong>(outside)});
    EXPECT_EQ(position.count(), 1);
}

TEST(NowPlayingCentre, WithoutASessionBusTheSharedCentrePublishesNothing)
{
    // The shared centre is made once per process, so the check runs in a child process whose
    // session bus address leads nowhere.
    if (qEnvironmentVariableIsSet("VARNEL_NO_BUS_CHILD")) {
        NowPlayingCentre& centre = NowPlayingCentre::shared();
        // Without a bus the shared centre is not the D-Bus service, yet publish() still keeps the
        // state for callers within the process.
        EXPECT_EQ(dynamic_cast<MprisService*>(&centre), nullptr);
        centre.publish(NowPlayingCentre::Info{"/a", "t", "a", "b", 10, 1, 1}, NowPlayingCentre::PlaybackState::Playing);
        EXPECT_EQ(centre.state(), NowPlayingCentre::PlaybackState::Playing);
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VARNEL_NO_BUS_CHILD", "1");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/varnel-bus");
    child.setProcessEnvironment(env);
    // The child runs this same test program, limited to this one test. The variable set above
    // sends it into the branch at the top, so it doesn't start another child.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=NowPlayingCentre.WithoutASessionBusTheSharedCentrePublishesNothing"});
    ASSERT_TRUE(child.waitForFinished(30'000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}

TEST(NowPlayingCentre, ExtrapolatesOnlyWhilePlayingAndNeverPastTheEnd)
{
    NowPlayingCentre centre;
    EXPECT_EQ(centre.currentElapsedSeconds(), 0);
    // From 99.99, at least 20 ms at rate 2 would give about 100.03, so the result has to be held
    // at the duration of 100. The paused publish below stays at 40 however long the wait is.
    centre.publish(NowPlayingCentre::Info{"/a", "t", "a", "b", 100, 99.99, 2.0}, NowPlayingCentre::PlaybackState::Playing);
    QTest::qWait(20);
    EXPECT_EQ(centre.currentElapsedSeconds(), 100);
    centre.publish(NowPlayingCentre::Info{"/a", "t", "a", "b", 100, 40, 0}, NowPlayingCentre::PlaybackState::Paused);
    QTest::qWait(20);
    EXPECT_EQ(centre.currentElapsedSeconds(), 40);
}

} // namespace
} // namespace varnel
