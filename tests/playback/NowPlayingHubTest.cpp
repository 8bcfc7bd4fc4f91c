/*
 * Checks how the hub directs one set of transport controls to the music, radio or video player. A
 * claim selects the active source, and the core then reads its state from that source and sends
 * commands to it. The fake sources record what reaches them, so a command sent to the wrong player
 * shows up in its list. Changes flow the other way, from every connected source through the hub's
 * changed signal. Claims and hand-ins announce at once, while a source's own changes need a turn
 * of the event loop.
 */
#include "FakeTransportSource.h"
#include "playback/NowPlayingHub.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace varnel {
namespace {

using Src = NowPlayingHubCore::Source;

class NowPlayingHubTest : public ::testing::Test {
protected:
    // The hub holds pointers to these three, so they are declared before it and outlive it.
    test::FakeTransportSource music{"music"};
    test::FakeTransportSource radio{"radio"};
    test::FakeTransportSource video{"video"};
    NowPlayingHub hub{&music, &radio, &video};
};

TEST_F(NowPlayingHubTest, LastClaimWinsAndCommandsFollowTheActiveSource)
{
    NowPlayingHubCore& core = hub.core();
    EXPECT_EQ(core.source(), Src::None);
    core.togglePlayPause(); // None acts on the music player
    hub.claim(Src::Radio);
    core.next();
    core.seek(30); // the radio can't seek; the hub forwards anyway and the source ignores it
    hub.claim(Src::Video);
    core.previous();
    hub.claim(Src::Local);
    core.seek(12.5);
    hub.claim(Src::None);
    core.next();
    // The music player receives commands under both None and Local, hence its three entries: the
    // toggle before any claim, the seek under Local and the last next under None.
    EXPECT_EQ(music.commands, QStringList({"music:toggle", "music:seek 12.5", "music:next"}));
    EXPECT_EQ(radio.commands, QStringList({"radio:next", "radio:seek 30"}));
    EXPECT_EQ(video.commands, QStringList({"video:previous"}));
}

TEST_F(NowPlayingHubTest, ReadsTheActiveSourceAtTheMomentOfTheCall)
{
    music.titleValue = "Song";
    music.position = 42;
    radio.titleValue = "Station";
    radio.seekable = false;
    NowPlayingHubCore& core = hub.core();
    EXPECT_EQ(core.title(), std::optional<QString>("Song"));
    EXPECT_FALSE(core.isIdle());
    hub.claim(Src::Radio);
    EXPECT_EQ(core.title(), std::optional<QString>("Station"));
    EXPECT_FALSE(core.canSeek());
    // Changed without announce(), and the core still sees it, so no value is cached between calls.
    radio.titleValue = "Other";
    EXPECT_EQ(core.title(), std::optional<QString>("Other"));
    hub.claim(Src::Video);
    // The video source has no title, which makes the core idle even though the other two have one.
    EXPECT_TRUE(core.isIdle());
    EXPECT_EQ(core.positionSeconds(), 0);
}

TEST_F(NowPlayingHubTest, ClampsTheVolumeItWrites)
{
    NowPlayingHubCore& core = hub.core();
    hub.claim(Src::Radio);
    core.setVolume(1.5);
    EXPECT_EQ(radio.volumeValue, 1.0);
    core.setVolume(-0.2);
    EXPECT_EQ(radio.volumeValue, 0.0);
    core.setVolume(0.3);
    // 0.3 plus 0.9 would be 1.2, so the sum is clamped as well. The music player keeps its initial
    // 0.5, since only the active source is written to.
    core.adjustVolume(0.9);
    EXPECT_EQ(radio.volumeValue, 1.0);
    EXPECT_EQ(music.volumeValue, 0.5);
}

TEST_F(NowPlayingHubTest, CapabilitiesShowShuffleAndRepeatOnlyForTheClaimedMusicPlayer)
{
    music.hasPrevious = true;
    radio.seekable = false;
    radio.hasPrevious = false;
    // With no claim the first three flags already come from the music player, but the last one,
    // for shuffle and repeat, needs an explicit claim of Local.
    EXPECT_EQ(TransportCapabilities::of(hub.core()), (TransportCapabilities{true, true, true, false}));
    hub.claim(Src::Local);
    EXPECT_EQ(TransportCapabilities::of(hub.core()), (TransportCapabilities{true, true, true, true}));
    hub.claim(Src::Radio);
    EXPECT_EQ(TransportCapabilities::of(hub.core()), (TransportCapabilities{false, true, false, false}));
    EXPECT_EQ(sourceLabel(Src::None), "");
    EXPECT_EQ(sourceLabel(Src::Local), "Library");
    EXPECT_EQ(sourceLabel(Src::Radio), "Radio");
    EXPECT_EQ(sourceLabel(Src::Video), "Video");
}

TEST_F(NowPlayingHubTest, RepublishesChangesOfEverySourceOnALaterTurn)
{
    QSignalSpy spy(&hub, &NowPlayingHub::changed);
    hub.claim(Src::Local);
    EXPECT_EQ(spy.count(), 1); // claims announce at once
    radio.announce(); // an inactive source's change still reaches the hub's observers
    video.announce();
    music.announce();
    EXPECT_EQ(spy.count(), 1) << "re-published changes arrive one turn of the loop later";
    QCoreApplication::processEvents();
    // One from the claim plus one for each of the three sources; changes waiting for the same turn
    // are not merged.
    EXPECT_EQ(spy.count(), 4);
}

TEST_F(NowPlayingHubTest, RadioAndVideoSourcesHandedInLaterReplaceTheStandIns)
{
    test::FakeTransportSource realRadio{"real radio"};
    test::FakeTransportSource realVideo{"real video"};
    QSignalSpy spy(&hub, &NowPlayingHub::changed);
    hub.claim(Src::Radio);
    hub.setRadioSource(&realRadio);
    hub.setVideoSource(&realVideo);
    // The claim counts as one and the two hand-ins as one each.
    EXPECT_EQ(spy.count(), 3) << "each hand-in announces a change";
    EXPECT_EQ(hub.core().source(), Src::Radio) << "the active source stays";
    hub.core().next();
    hub.claim(Src::Video);
    hub.core().previous();
    EXPECT_EQ(realRadio.commands, QStringList({"real radio:next"}));
    EXPECT_EQ(realVideo.commands, QStringList({"real video:previous"}));
    EXPECT_TRUE(radio.commands.isEmpty());
    EXPECT_TRUE(video.commands.isEmpty());

    // Only the sources in place are followed; a second hand-in of the same one changes nothing.
    spy.clear();
    // Handing in the same source again must neither announce nor connect a second time. A double
    // connection would show below as three signals instead of two.
    hub.setRadioSource(&realRadio);
    radio.announce();
    video.announce();
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
    realRadio.announce();
    realVideo.announce();
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 2);
}

TEST(NowPlayingHubSharing, OneSourceStandingInForTwoPlayersIsFollowedOnceAndKeptWhenOneIsReplaced)
{
    test::FakeTransportSource music{"music"};
    test::FakeTransportSource idle{"idle"};
    test::FakeTransportSource radio{"radio"};
    // The same object fills both the radio and the video place. It must be connected just once, or
    // the single announcement would be counted twice.
    NowPlayingHub hub{&music, &idle, &idle};
    QSignalSpy spy(&hub, &NowPlayingHub::changed);
    idle.announce();
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
    // The idle source loses the radio place but still serves as the video, so its connection has
    // to stay. Dropping it along with the replaced radio would leave the final count at 0.
    hub.setRadioSource(&radio);
    spy.clear();
    idle.announce(); // still the video's stand-in
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

} // namespace
} // namespace varnel
