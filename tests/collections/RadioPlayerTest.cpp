/*
 * Tests RadioPlayer by itself: its playback states, volume, neighbouring stations, and the loading
 * and saving of its list. TestStreamPlayer stands in for the network, and the tests make it become
 * ready, fail, end or announce a title, then read the radio's state and that of the hub. A further
 * makeRadio call works on the same defaults, folder and private store, so it acts as a restart of
 * the application. Normal and Secure Mode lists are switched by setting secure and then calling
 * reloadStations.
 */
#include "collections/PrivateStationStore.h"
#include "collections/RadioPlayer.h"

#include "platform/UserDefaults.h"
#include "platform/media/TestStreamPlayer.h"
#include "playback/NowPlayingHub.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace varnel {
namespace {

using media::TestStreamPlayer;

const RadioStation kJazz{"http://a.example/jazz.mp3", "Jazz", "http://a.example/jazz.mp3", false};
const RadioStation kNews{"https://b.example/Live.M3U8?id=1", "News", "https://b.example/Live.M3U8?id=1", false};
const RadioStation kTalk{"http://c.example/talk", "Talk", "http://c.example/talk", false};

class RadioPlayerTest : public testing::Test {
protected:
    std::unique_ptr<RadioPlayer> makeRadio()
    {
        RadioPlayer::Services services;
        services.makePlayer = [this] {
            auto player = std::make_unique<TestStreamPlayer>();
            // QPointers show when the radio deletes a player, while the length of the list still
            // counts how many were made.
            players.append(player.get());
            return player;
        };
        services.defaults = &defaults;
        services.appSupportFolder = dir.file(QStringLiteral("support"));
        services.privateStations = &sealed;
        services.secureActive = [this] { return secure; };
        services.hub = [this] { return &hub; };
        return std::make_unique<RadioPlayer>(std::move(services));
    }
    // Null when no stream was ever made, and also when the latest player has been deleted.
    TestStreamPlayer* current() { return players.isEmpty() ? nullptr : players.last().data(); }
    QString stationsFile() const { return dir.file(QStringLiteral("support/Radio/stations.json")); }

    test::TempDir dir;
    UserDefaults defaults{dir.file(QStringLiteral("defaults.json"))};
    InMemoryPrivateStationStore sealed;
    bool secure = false;
    IdleTransportSource local;
    IdleTransportSource idleRadio;
    IdleTransportSource video;
    NowPlayingHub hub{&local, &idleRadio, &video};
    QList<QPointer<TestStreamPlayer>> players;
};

TEST_F(RadioPlayerTest, StartsAStationAndReportsWhatItsStreamDoes)
{
    auto radio = makeRadio();
    hub.setRadioSource(radio.get());
    EXPECT_EQ(radio->status(), "Ready");
    radio->addStations({kJazz, kNews});

    radio->play(kJazz);
    ASSERT_TRUE(current());
    EXPECT_EQ(current()->url(), QUrl(kJazz.url));
    EXPECT_TRUE(radio->isPlaying());
    EXPECT_EQ(radio->status(), "Connecting…");
    EXPECT_EQ(hub.core().source(), NowPlayingHubCore::Source::Radio);
    EXPECT_EQ(hub.core().title(), QStringLiteral("Jazz"));

    current()->becomeReady();
    EXPECT_EQ(radio->status(), "Streaming");
    current()->announceTitle(QStringLiteral("Artist - Song"));
    current()->startEqualizer();
    EXPECT_EQ(radio->streamTitle(), QStringLiteral("Artist - Song"));
    EXPECT_TRUE(radio->isEQActive());

    radio->togglePlayPause();
    EXPECT_FALSE(radio->isPlaying());
    EXPECT_EQ(radio->status(), "Paused");
    radio->togglePlayPause();
    EXPECT_EQ(radio->status(), "Streaming");
    // The same player is paused and resumed; resuming an ordinary stream involves no seek, unlike
    // a live playlist.
    EXPECT_EQ(current()->calls(), (std::vector{TestStreamPlayer::Call::Play, TestStreamPlayer::Call::Pause,
                                               TestStreamPlayer::Call::Resume}));

    // Stopping deletes the player and drops what it reported, the title and the equaliser state.
    // The station and the last status text stay.
    radio->stop();
    EXPECT_FALSE(radio->isPlaying());
    EXPECT_FALSE(radio->streamTitle());
    EXPECT_FALSE(radio->isEQActive());
    EXPECT_EQ(radio->station(), kJazz);
    EXPECT_EQ(radio->status(), "Streaming");
    EXPECT_FALSE(current()); // the stream's player is gone
    radio->togglePlayPause();
    EXPECT_FALSE(radio->isPlaying());
}

TEST_F(RadioPlayerTest, ALivePlaylistIsLiveAndResumesAtTheLiveEdge)
{
    auto radio = makeRadio();
    // The address ends in Live.M3U8?id=1, so the playlist has to be recognised despite the
    // capitals and the query; its status is then "Live" instead of "Streaming".
    radio->play(kNews);
    current()->becomeReady();
    EXPECT_EQ(radio->status(), "Live");
    radio->togglePlayPause();
    radio->togglePlayPause();
    EXPECT_EQ(radio->status(), "Live");
    // The seek has to come before the resume, so that playback continues at the live edge and not
    // at the point where it was paused.
    EXPECT_EQ(current()->calls(), (std::vector{TestStreamPlayer::Call::Play, TestStreamPlayer::Call::Pause,
                                               TestStreamPlayer::Call::SeekToLiveEdge, TestStreamPlayer::Call::Resume}));
}

TEST_F(RadioPlayerTest, AFailedStreamKeepsTheStationAndCanBeRetried)
{
    auto radio = makeRadio();
    radio->play(kJazz);
    // A failure keeps the player, unlike the end of a stream, so the toggle below can resume it.
    // The status then reads "Streaming" without a new ready signal.
    current()->fail(QStringLiteral("Not Found"));
    EXPECT_FALSE(radio->isPlaying());
    EXPECT_EQ(radio->status(), "Not Found");
    EXPECT_EQ(radio->station(), kJazz);
    radio->togglePlayPause();
    EXPECT_TRUE(radio->isPlaying());
    EXPECT_EQ(radio->status(), "Streaming");
}

TEST_F(RadioPlayerTest, AStreamThatEndsLeavesTheRadioStopped)
{
    auto radio = makeRadio();
    hub.setRadioSource(radio.get());
    radio->addStations({kJazz, kTalk});
    radio->play(kJazz);
    QPointer<TestStreamPlayer> finished = current();
    finished->becomeReady();
    finished->announceTitle(QStringLiteral("Last Song"));
    finished->startEqualizer();
    int changes = 0;
    // Connected after the setup calls, so that the count covers the end of the stream alone.
    // Playing state, title, equaliser and stream all change there under a single signal.
    QObject::connect(radio.get(), &RadioPlayer::changed, [&changes] { ++changes; });

    finished->reachEnd();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(radio->isPlaying());
    EXPECT_FALSE(hub.core().isPlaying());
    EXPECT_FALSE(radio->streamTitle());
    EXPECT_FALSE(radio->isEQActive());
    EXPECT_FALSE(radio->hasStream());
    EXPECT_EQ(radio->station(), kJazz);
    EXPECT_EQ(radio->status(), "Streaming");
    EXPECT_EQ(hub.core().source(), NowPlayingHubCore::Source::Radio);
    // The finished player is deleted through the event loop, since it is still inside its own
    // signal when the radio lets go of it. No loop runs in this test, so the deferred deletion is
    // carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(finished.isNull());

    // As after stop: the toggle finds no stream; starting the station again makes a new one.
    radio->togglePlayPause();
    EXPECT_FALSE(radio->isPlaying());
    // Jazz is still the current station and first of two, so there is a next one even without a
    // stream.
    EXPECT_TRUE(radio->canNext());
    radio->play(kJazz);
    EXPECT_TRUE(radio->isPlaying());
    EXPECT_EQ(radio->status(), "Connecting…");
    EXPECT_EQ(players.size(), 2);
}

TEST_F(RadioPlayerTest, NothingOfAnEarlierStreamReachesTheNext)
{
    auto radio = makeRadio();
    radio->play(kJazz);
    QPointer<TestStreamPlayer> first = current();
    first->announceTitle(QStringLiteral("Old"));
    radio->play(kTalk);
    // No events are processed in between, so starting another station has to delete the earlier
    // player at once. Nothing it might still report can then reach the new station.
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(radio->streamTitle());
    EXPECT_EQ(radio->status(), "Connecting…");
    EXPECT_EQ(players.size(), 2);
}

TEST_F(RadioPlayerTest, RefusesAddressesThatAreNotWebAddresses)
{
    auto radio = makeRadio();
    // The address is refused before a player is made, and the reason is given as the status.
    const RadioStation local{"file:///srv/a.mp3", "Local", "file:///srv/a.mp3", false};
    radio->play(local);
    EXPECT_TRUE(players.isEmpty());
    EXPECT_FALSE(radio->isPlaying());
    EXPECT_EQ(radio->status(), "This station's address is not an http or https address.");
}

// A volume handed to setVolume and the value expected back from the radio, the player and the
// defaults.
struct VolumeCase {
    double set;
    double stored;
};

class RadioVolumeTest : public RadioPlayerTest, public testing::WithParamInterface<VolumeCase> {};

TEST_P(RadioVolumeTest, ClampsStoresAndHandsTheVolumeOn)
{
    auto radio = makeRadio();
    radio->play(kJazz);
    radio->setVolume(GetParam().set);
    EXPECT_EQ(radio->volume(), GetParam().stored);
    EXPECT_EQ(current()->volume(), GetParam().stored);
    EXPECT_EQ(defaults.doubleValue(QString::fromLatin1(RadioPlayer::kVolumeKey)), GetParam().stored);
    // A second radio reads the volume from the defaults, which shows that it survives a restart.
    EXPECT_EQ(makeRadio()->volume(), GetParam().stored);
}

// 1.5 and infinity are cut to 1.0 and -0.2 is raised to 0.0. NaN compares false with every bound,
// so a plain clamp cannot be relied on to catch it; it has to end up as full volume.
INSTANTIATE_TEST_SUITE_P(Table, RadioVolumeTest,
    testing::Values(VolumeCase{0.4, 0.4}, VolumeCase{1.5, 1.0}, VolumeCase{-0.2, 0.0},
                    VolumeCase{std::numeric_limits<double>::quiet_NaN(), 1.0},
                    VolumeCase{std::numeric_limits<double>::infinity(), 1.0}));

TEST_F(RadioPlayerTest, AStoredVolumeThatIsNoNumberIsFullVolume)
{
    // The stored entry exists but is text, so the radio has to tell it from a number and not read
    // it as silence.
    defaults.setString(QString::fromLatin1(RadioPlayer::kVolumeKey), QStringLiteral("loud"));
    EXPECT_EQ(makeRadio()->volume(), 1.0);
}

struct AdjacentCase {
    int stationCount;
    std::optional<int> current; // position of the current station, or none
    // The expected positions in the radio's list; nullopt means there is no station on that side.
    std::optional<qsizetype> previous;
    std::optional<qsizetype> next;
};

class RadioAdjacentTest : public RadioPlayerTest, public testing::WithParamInterface<AdjacentCase> {};

TEST_P(RadioAdjacentTest, FindsTheNeighbouringStation)
{
    auto radio = makeRadio();
    const QList<RadioStation> all{kJazz, kNews, kTalk};
    radio->addStations(all.first(GetParam().stationCount));
    // The station is taken from all and not from the radio's list, which lets a case play one that
    // was never added.
    if (GetParam().current)
        radio->play(all.at(*GetParam().current));
    EXPECT_EQ(radio->adjacentIndex(-1), GetParam().previous);
    EXPECT_EQ(radio->adjacentIndex(+1), GetParam().next);
    EXPECT_EQ(radio->canPrevious(), GetParam().previous.has_value());
    EXPECT_EQ(radio->canNext(), GetParam().next.has_value());
}

// An empty list has no neighbours. With no current station both directions lead to position 0, and
// the ends do not wrap: at 0 of 3 there is no previous, at 2 no next. In the last case Talk plays
// while just Jazz and News are listed, which counts as having no current station.
INSTANTIATE_TEST_SUITE_P(Table, RadioAdjacentTest,
    testing::Values(AdjacentCase{0, std::nullopt, std::nullopt, std::nullopt}, AdjacentCase{3, std::nullopt, 0, 0},
                    AdjacentCase{3, 0, std::nullopt, 1}, AdjacentCase{3, 1, 0, 2}, AdjacentCase{3, 2, 1, std::nullopt},
                    AdjacentCase{2, 2, 0, 0})); // a current station no longer listed

TEST_F(RadioPlayerTest, KeepsTheListInStationsJson)
{
    auto radio = makeRadio();
    radio->addStations({kJazz, kNews});
    // News is already listed, so this adds Talk alone and makes three stations, with News still at
    // position 1.
    radio->addStations({kNews, kTalk});
    radio->toggleFavourite(kNews.id);
    // An id that is not in the list changes nothing.
    radio->toggleFavourite(QStringLiteral("http://unknown.example/"));
    auto reopened = makeRadio();
    ASSERT_EQ(reopened->stations().size(), 3);
    EXPECT_EQ(reopened->stations()[1].name, "News");
    EXPECT_TRUE(reopened->stations()[1].isFavourite);

    // Importing only known stations still writes the file.
    QFile::remove(stationsFile());
    reopened->addStations({kJazz});
    EXPECT_TRUE(QFile::exists(stationsFile()));

    // Removing a station other than the current one leaves playback alone; removing the current
    // one clears it and stops the radio.
    reopened->play(kTalk);
    reopened->removeStation(kJazz.id);
    EXPECT_EQ(reopened->station(), kTalk);
    reopened->removeStation(kTalk.id);
    EXPECT_FALSE(reopened->station());
    EXPECT_FALSE(reopened->isPlaying());
    ASSERT_EQ(reopened->stations().size(), 1);
    EXPECT_EQ(reopened->stations()[0].id, kNews.id);
    EXPECT_EQ(makeRadio()->stations(), reopened->stations());
}

TEST_F(RadioPlayerTest, MovesTheOlderStationFileIntoPlaceOnlyWhenThereIsNone)
{
    // The older file sits in the Online folder. With no file in Radio yet, it is moved there, and
    // the emptied folder stays.
    const QByteArray older = encodeStations({kJazz});
    dir.write(QStringLiteral("support/Online/stations.json"), older);
    EXPECT_EQ(makeRadio()->stations(), QList<RadioStation>({kJazz}));
    EXPECT_FALSE(QFile::exists(dir.file("support/Online/stations.json")));
    EXPECT_TRUE(QDir(dir.file("support/Online")).exists());

    // Now the Radio folder has its own list, so the older file is neither loaded nor moved and
    // Jazz remains.
    dir.write(QStringLiteral("support/Online/stations.json"), encodeStations({kTalk}));
    EXPECT_EQ(makeRadio()->stations(), QList<RadioStation>({kJazz}));
    EXPECT_TRUE(QFile::exists(dir.file("support/Online/stations.json")));
}

TEST_F(RadioPlayerTest, AnUndecodableListIsKeptAsideAndAnUnreadableOneNeverWrittenOver)
{
    // The id is a number where a text is expected, so this valid JSON cannot be decoded as
    // stations. The radio starts empty, and the next save must not destroy the original bytes,
    // which are found in a file beside it.
    dir.write(QStringLiteral("support/Radio/stations.json"), "[{\"id\":1}]");
    auto radio = makeRadio();
    EXPECT_TRUE(radio->stations().isEmpty());
    radio->addStations({kJazz});
    EXPECT_FALSE(radio->saveProblem());
    const QStringList asides = QDir(dir.file("support/Radio")).entryList({"stations.json.unreadable.*"}, QDir::Files);
    ASSERT_EQ(asides.size(), 1);
    EXPECT_EQ(test::readFile(dir.file("support/Radio/" + asides[0])), "[{\"id\":1}]");

    QFile::remove(stationsFile());
    ASSERT_TRUE(QDir().mkpath(stationsFile())); // a folder in its place cannot be read (even by root)
    auto blocked = makeRadio();
    blocked->addStations({kJazz});
    // The list could not be read, so the edit is reported as unsaved and whatever stands at that
    // path is left in place.
    ASSERT_TRUE(blocked->saveProblem());
    EXPECT_TRUE(blocked->saveProblem()->startsWith(QStringLiteral("Couldn't save stations: ")));
    EXPECT_TRUE(QFileInfo(stationsFile()).isDir());
}

TEST_F(RadioPlayerTest, SecureModeKeepsItsOwnPrivateList)
{
    auto radio = makeRadio();
    radio->addStations({kJazz});
    // The bytes of the normal list are kept to show that edits in Secure Mode do not reach that
    // file.
    const QByteArray normal = test::readFile(stationsFile());

    secure = true;
    radio->play(kJazz);
    // Changing lists also stops the stream and forgets the current station, so nothing of the
    // normal list carries over.
    radio->reloadStations(true);
    EXPECT_FALSE(radio->station());
    EXPECT_FALSE(radio->isPlaying());
    EXPECT_TRUE(radio->stations().isEmpty());
    radio->addStations({kTalk});
    radio->toggleFavourite(kTalk.id);
    // Adding and starring save once each, and both saves go to the private store.
    EXPECT_EQ(sealed.saves(), 2);
    EXPECT_EQ(test::readFile(stationsFile()), normal);

    secure = false;
    // Each switch reloads the list that belongs to the mode: Jazz comes back from the file, and
    // later Talk from the private store with its star.
    radio->reloadStations(false);
    EXPECT_EQ(radio->stations(), QList<RadioStation>({kJazz}));
    secure = true;
    radio->reloadStations(true);
    ASSERT_EQ(radio->stations().size(), 1);
    EXPECT_TRUE(radio->stations()[0].isFavourite);
}

} // namespace
} // namespace varnel
