#include "DBusSignalCatcher.h"
#include "platform/MprisService.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace varnel {
namespace {

constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

// A client on its own connection to the session bus, so calls really cross the bus.
class MprisServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        service = MprisService::createOnSessionBus();
        if (!service)
            GTEST_SKIP() << "no session bus (run under scripts/test-env)";
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "mpris-test-client"));
        ASSERT_TRUE(client->isConnected());
    }
    void TearDown() override
    {
        service.reset();
        if (client)
            QDBusConnection::disconnectFromBus("mpris-test-client");
    }

    // Calls and waits while the event loop runs, so the service in this process can answer.
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service->serviceName(), MprisService::kObjectPath, interface, method);
        message.setArguments(args);
        QDBusPendingCall pending = client->asyncCall(message);
        QDBusPendingCallWatcher watcher(pending);
        EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.isFinished(); }, 5000));
        return watcher.reply();
    }
    QVariant property(const QString& interface, const QString& name)
    {
        const QDBusMessage reply = call("org.freedesktop.DBus.Properties", "Get", {interface, name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        if (reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    QVariantMap metadata()
    {
        const QVariant value = property(kPlayer, "Metadata");
        QVariantMap map;
        value.value<QDBusArgument>() >> map;
        return map;
    }

    std::unique_ptr<MprisService> service;
    std::unique_ptr<QDBusConnection> client;
};

NowPlayingCentre::Info song()
{
    return {"/music/a.flac", "Song", "Artist", "Album", 245.5, 10, 1.25};
}

TEST_F(MprisServiceTest, AnswersWhoItIs)
{
    EXPECT_TRUE(service->serviceName().startsWith(MprisService::kServiceName));
    EXPECT_EQ(property("org.mpris.MediaPlayer2", "Identity").toString(), "Olvex Varnel Media Player");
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
    EXPECT_EQ(meta.value("mpris:length").toLongLong(), 245'500'000);
    EXPECT_EQ(property(kPlayer, "PlaybackStatus").toString(), "Playing");
    EXPECT_DOUBLE_EQ(property(kPlayer, "Rate").toDouble(), 1.25);
    const qlonglong position = property(kPlayer, "Position").toLongLong();
    EXPECT_GE(position, 10'000'000);
    EXPECT_LT(position, 15'000'000);

    NowPlayingCentre::Info paused = song();
    paused.rate = 0;
    paused.elapsedSeconds = 20;
    service->publish(paused, NowPlayingCentre::PlaybackState::Paused);
    EXPECT_EQ(property(kPlayer, "PlaybackStatus").toString(), "Paused");
    EXPECT_EQ(property(kPlayer, "Position").toLongLong(), 20'000'000) << "no extrapolation while paused";

    service->publish(std::nullopt, NowPlayingCentre::PlaybackState::Stopped);
    EXPECT_FALSE(metadata().contains("xesam:title"));
    EXPECT_EQ(property(kPlayer, "PlaybackStatus").toString(), "Stopped");
}

TEST_F(MprisServiceTest, AnnouncesChangesWithPropertiesChanged)
{
    test::DBusSignalCatcher catcher;
    ASSERT_TRUE(client->connect(service->serviceName(), MprisService::kObjectPath, "org.freedesktop.DBus.Properties",
                                "PropertiesChanged", &catcher, SLOT(onMessage(QDBusMessage))));
    service->publish(song(), NowPlayingCentre::PlaybackState::Playing);
    QTRY_VERIFY_WITH_TIMEOUT(!catcher.messages.isEmpty(), 5000);
    const QList<QVariant> args = catcher.messages.first().arguments();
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
    for (const char* method : {"Play", "Pause", "PlayPause", "Next", "Previous"})
        EXPECT_EQ(call(kPlayer, method).type(), QDBusMessage::ReplyMessage) << method;
    EXPECT_EQ(play.count(), 1);
    EXPECT_EQ(pause.count(), 1);
    EXPECT_EQ(toggle.count(), 1);
    EXPECT_EQ(next.count(), 1);
    EXPECT_EQ(previous.count(), 1);

    service->publish(song(), NowPlayingCentre::PlaybackState::Paused);
    const QDBusObjectPath track(service->trackObjectPath());
    call(kPlayer, "SetPosition", {QVariant::fromValue(track), QVariant::fromValue<qlonglong>(61'500'000)});
    ASSERT_EQ(position.count(), 1);
    EXPECT_DOUBLE_EQ(position.at(0).at(0).toDouble(), 61.5);

    // A request naming another track is stale and ignored.
    call(kPlayer, "SetPosition", {QVariant::fromValue(QDBusObjectPath("/org/olvexvarnel/track/tother")), QVariant::fromValue<qlonglong>(5)});
    EXPECT_EQ(position.count(), 1);
}

TEST(NowPlayingCentre, ExtrapolatesOnlyWhilePlayingAndNeverPastTheEnd)
{
    NowPlayingCentre centre;
    EXPECT_EQ(centre.currentElapsedSeconds(), 0);
    centre.publish(NowPlayingCentre::Info{"/a", "t", "a", "b", 100, 99.99, 2.0}, NowPlayingCentre::PlaybackState::Playing);
    QTest::qWait(20);
    EXPECT_EQ(centre.currentElapsedSeconds(), 100);
    centre.publish(NowPlayingCentre::Info{"/a", "t", "a", "b", 100, 40, 0}, NowPlayingCentre::PlaybackState::Paused);
    QTest::qWait(20);
    EXPECT_EQ(centre.currentElapsedSeconds(), 40);
}

} // namespace
} // namespace varnel
