/*
 * Follows the play history from the plain list through its JSON codec to the model that stores it
 * in the user defaults. The list tests fix order, length and accepted positions, and the codec
 * tests fix the format and what is refused. The model tests then check that each change is saved
 * and announced, and that secure mode diverts changes to a private history. Secure mode and the
 * private history are shared by the process, so the fixture resets both after each of its tests.
 */
#include "library/SecureModeState.h"
#include "library/Track.h"
#include "platform/UserDefaults.h"
#include "playback/HistoryModel.h"
#include "playback/PlayHistoryCodec.h"
#include "playback/PlaybackDefaultsKeys.h"
#include "playback/PrivatePlayHistory.h"
#include "support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace varnel {
namespace {

using Kind = PlayHistoryEntry::Kind;

// Counts from a fixed moment in UTC, so entries can be compared for equality without depending on
// the clock.
QDateTime at(int seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'700'000'000 + seconds, Qt::UTC);
}

QStringList ids(const PlayHistory& history)
{
    QStringList out;
    for (const PlayHistoryEntry& e : history.entries)
        out << e.trackID;
    return out;
}

TEST(PlayHistory, RecordMovesToTheFrontKeepingPositionAndTakingTheNewKind)
{
    PlayHistory history;
    history.record("a", Kind::Music, at(1));
    history.record("b", Kind::Video, at(2));
    history.record("c", Kind::Music, at(3));
    history.updatePosition("b", 42);
    // Recording b again moves it to the front with the new kind and time, but its position of 42
    // stays. Recording the entry already in front, as below, only renews its time.
    history.record("b", Kind::Music, at(4));
    EXPECT_EQ(ids(history), QStringList({"b", "c", "a"}));
    EXPECT_EQ(history.entries[0], (PlayHistoryEntry{"b", Kind::Music, at(4), 42}));

    history.record("b", Kind::Music, at(5));
    EXPECT_EQ(history.entries.size(), 3u);
    EXPECT_EQ(history.entries[0].lastPlayedAt, at(5));
}

TEST(PlayHistory, KeepsTenAndDropsTheOldest)
{
    PlayHistory history;
    // Eleven tracks, 0 to 10, go into a list that keeps ten. The newest, 10, ends up in front, and
    // 0 is dropped.
    for (int i = 0; i < 11; ++i)
        history.record(QString::number(i), Kind::Music, at(i));
    EXPECT_EQ(history.entries.size(), 10u);
    EXPECT_EQ(history.entries.front().trackID, "10");
    EXPECT_EQ(history.entries.back().trackID, "1");
}

TEST(PlayHistory, UpdatePositionIgnoresUnknownTracksAndBadValues)
{
    PlayHistory history;
    history.record("a", Kind::Video, at(1));
    history.record("b", Kind::Video, at(2));
    history.updatePosition("a", 30);
    const PlayHistory before = history;
    history.updatePosition("zzz", 5);
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1.0})
        history.updatePosition("a", bad);
    EXPECT_EQ(history, before);
    // Negative zero equals zero and so passes as a valid position, but it must be stored as plain
    // zero. The comparison alone can't tell the two apart, hence the sign check.
    history.updatePosition("a", -0.0);
    EXPECT_EQ(history.entries[1].positionSeconds, 0);
    EXPECT_FALSE(std::signbit(history.entries[1].positionSeconds));
    // Updating a position doesn't count as playing, so a stays behind b.
    EXPECT_EQ(ids(history), QStringList({"b", "a"}));
}

TEST(PlayHistoryCodec, RoundTripsAndWritesReferenceSeconds)
{
    PlayHistory history;
    history.record("/m/x.mp3", Kind::Music, QDateTime::fromMSecsSinceEpoch(978307200000LL + 1500, Qt::UTC));
    history.record("/v/y.mp4", Kind::Video, at(9));
    history.updatePosition("/v/y.mp4", 12.25);
    const QByteArray bytes = encodePlayHistory(history);
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_EQ(decodePlayHistory(bytes), history);
    const QJsonArray entries = QJsonDocument::fromJson(bytes).object()["entries"].toArray();
    // The first track lies 1500 ms after the codec's reference date and is written as 1.5. It is
    // at index 1 because the later record went in front of it.
    EXPECT_EQ(entries[1].toObject()["lastPlayedAt"].toDouble(), 1.5);
    EXPECT_EQ(entries[0].toObject()["kind"].toString(), "video");
}

TEST(PlayHistoryCodec, RejectsIncompleteOrUnknownValues)
{
    // In turn: no entries key, an unknown kind, a missing position, a date given as text, a date
    // out of range, and text that isn't JSON. One bad entry refuses the whole list, while an
    // unknown extra key, checked after the loop, is accepted.
    for (const char* bad : {
             R"({"items":[]})",
             R"({"entries":[{"trackID":"a","kind":"radio","lastPlayedAt":1,"position":0}]})",
             R"({"entries":[{"trackID":"a","kind":"music","lastPlayedAt":1}]})",
             R"({"entries":[{"trackID":"a","kind":"music","lastPlayedAt":"x","position":0}]})",
             R"({"entries":[{"trackID":"a","kind":"music","lastPlayedAt":1e300,"position":0}]})",
             "not json"}) {
        EXPECT_FALSE(decodePlayHistory(bad).has_value()) << bad;
    }
    EXPECT_TRUE(decodePlayHistory(R"({"entries":[{"trackID":"a","kind":"music","lastPlayedAt":1,"position":0,"x":1}]})").has_value());
}

class HistoryModelTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SecureModeState::shared().setActive(false);
        PrivatePlayHistory::shared().replace({});
    }
    // Reads the raw stored bytes, so tests can tell what was saved apart from what the model
    // holds.
    QByteArray stored() const { return defaults.data(defaults_keys::kPlayHistory); }

    test::TempDir dir;
    // Declared after dir, whose path it needs.
    UserDefaults defaults{dir.file("defaults.json")};
};

TEST_F(HistoryModelTest, RecordsAndRestoresAcrossARestart)
{
    {
        HistoryModel model(defaults);
        QSignalSpy spy(&model, &HistoryModel::historyChanged);
        model.record("/a.mp3", Kind::Music);
        model.record("/b.mp4", Kind::Video);
        model.updatePosition("/b.mp4", 80);
        model.updatePosition("/missing", 80); // still saves and announces
        EXPECT_EQ(spy.count(), 4);
    }
    // A second UserDefaults on the same file has to read from disk, which stands for the restart.
    UserDefaults reopened(dir.file("defaults.json"));
    HistoryModel model(reopened);
    EXPECT_EQ(ids(model.history()), QStringList({"/b.mp4", "/a.mp3"}));
    EXPECT_EQ(model.history().entries[0].positionSeconds, 80);
}

TEST_F(HistoryModelTest, StoredListIsTakenUnchangedUntilTheNextRecord)
{
    PlayHistory raw;
    // The ids run from 0 to 10 and then 0 again, so the list has twelve entries and one duplicate.
    // Loading applies neither the limit nor the rule against duplicates.
    for (int i = 0; i < 12; ++i)
        raw.entries.push_back({QString::number(i % 11), Kind::Music, at(i), double(i)});
    defaults.setData(defaults_keys::kPlayHistory, encodePlayHistory(raw));
    HistoryModel model(defaults);
    EXPECT_EQ(model.history(), raw);
    // Both entries for 0 are removed and the new one takes position 0 from the first, not 11 from
    // the second. That makes eleven entries, and the limit cuts them to ten.
    model.record("0", Kind::Music);
    EXPECT_EQ(model.history().entries.size(), 10u);
    EXPECT_EQ(model.history().entries[0].trackID, "0");
    EXPECT_EQ(model.history().entries[0].positionSeconds, 0) << "takes the first duplicate's position";
    EXPECT_EQ(ids(model.history()).count("0"), 1);
}

TEST_F(HistoryModelTest, UnreadableValueStartsEmptyAndStaysUntilTheNextSave)
{
    const QByteArray bad = R"({"entries":[{"trackID":"a","kind":"radio","lastPlayedAt":1,"position":0}]})";
    defaults.setData(defaults_keys::kPlayHistory, bad);
    HistoryModel model(defaults);
    EXPECT_TRUE(model.history().entries.empty());
    // Loading must not write, so the value that couldn't be read is still there until record()
    // replaces it.
    EXPECT_EQ(stored(), bad);
    model.record("/x", Kind::Music);
    EXPECT_EQ(ids(*decodePlayHistory(stored())), QStringList({"/x"}));
}

TEST_F(HistoryModelTest, ClearLeavesAnEmptyList)
{
    HistoryModel model(defaults);
    model.record("/x", Kind::Music);
    model.clear();
    // Clearing stores an entries array with nothing in it and doesn't remove the key.
    const QJsonObject root = QJsonDocument::fromJson(stored()).object();
    ASSERT_TRUE(root["entries"].isArray());
    EXPECT_TRUE(root["entries"].toArray().isEmpty());
}

TEST_F(HistoryModelTest, SecureModeSendsEveryChangeToThePrivateHistory)
{
    HistoryModel model(defaults);
    model.record("/public", Kind::Music);
    const QByteArray before = stored();
    PrivatePlayHistory& secure = PrivatePlayHistory::shared();
    QSignalSpy saves(&secure, &PrivatePlayHistory::saveRequested);
    SecureModeState::shared().setActive(true);

    model.record("/private.mp4", Kind::Video);
    model.updatePosition("/private.mp4", 33);
    EXPECT_EQ(ids(secure.history()), QStringList({"/private.mp4"}));
    EXPECT_EQ(secure.history().entries[0].positionSeconds, 33);
    model.clear();
    EXPECT_TRUE(secure.history().entries.empty());
    // Record, position update and clear each ask the private history for a save. The public list
    // and its stored bytes stay as they were before the mode was turned on.
    EXPECT_EQ(saves.count(), 3);

    EXPECT_EQ(ids(model.history()), QStringList({"/public"}));
    EXPECT_EQ(stored(), before);

    SecureModeState::shared().setActive(false);
    secure.record("/ignored", Kind::Music); // does nothing while the mode is off
    EXPECT_TRUE(secure.history().entries.empty());
}

// Has an id to match on and a title that tells two tracks with the same id apart.
struct FakeTrack {
    QString id;
    QString title;
};

TEST_F(HistoryModelTest, ItemsSkipMissingTracksAndTakeTheFirstOfDuplicates)
{
    HistoryModel model(defaults);
    model.record("/gone", Kind::Music);
    model.record("/b", Kind::Music);
    model.record("/a", Kind::Video);
    const std::vector<FakeTrack> tracks{{"/b", "first b"}, {"/a", "a"}, {"/b", "second b"}};
    // The result follows the history, newest first, and not the order of the tracks passed in. The
    // entry for /gone finds no track and is left out of the result only.
    const auto items = model.items(tracks);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].track.title, "a");
    EXPECT_EQ(items[1].track.title, "first b");
    EXPECT_EQ(model.history().entries.size(), 3u) << "entries without a track stay stored";
}

TEST_F(HistoryModelTest, SecureHistoryItemsLookUpTheGivenTracks)
{
    PrivatePlayHistory& secure = PrivatePlayHistory::shared();
    SecureModeState::shared().setActive(true);
    secure.record("/p/two.mp3", Kind::Music);
    secure.record("/p/gone.mp3", Kind::Music);
    secure.record("/p/one.mp4", Kind::Video);
    Track one;
    one.id = "/p/one.mp4";
    Track two;
    two.id = "/p/two.mp3";
    // The tracks are passed as two, one, but the items come back as one, two, because one was
    // played last.
    const auto items = secure.items(QList<Track>{two, one});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].track.id, one.id);
    EXPECT_EQ(items[0].entry.kind, Kind::Video);
    EXPECT_EQ(items[1].track.id, two.id);
}

} // namespace
} // namespace varnel
