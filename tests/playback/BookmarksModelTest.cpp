/*
 * Exercises BookmarksModel against real files in a temporary folder. Most tests change a model and
 * then build a second one on the same path, so they check what reached the disk and not just what
 * is in memory. They cover the order of markers, the JSON format, the limits on resume positions,
 * moving bookmarks to another key, and recovery from unreadable files and failed saves. Secure
 * mode is state shared by the whole process, so the fixture turns it off after each of its tests.
 */
#include "library/SecureModeState.h"
#include "playback/BookmarksModel.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace varnel {
namespace {

class BookmarksModelTest : public ::testing::Test {
protected:
    void TearDown() override { SecureModeState::shared().setActive(false); }

    test::TempDir dir;
    // Built from dir, which must stay declared above it because members are initialised in
    // declaration order.
    QString path = dir.file("Olvex Varnel/bookmarks.json");
    const QString song = "/music/a/song.mp3";
};

// The stored list keeps late, early, early twin, while reading sorts by position to 30, 30, 90.
// The two markers at 30 keep the order they were added in, so the sort has to be stable.
TEST_F(BookmarksModelTest, MarkersAreStoredInAddedOrderAndReadInPositionOrder)
{
    BookmarksModel model(path);
    model.add(song, "late", 90);
    model.add(song, "early", 30);
    model.add(song, "early twin", 30);
    EXPECT_EQ(model.markerPositions(song), (std::vector<double>{30, 30, 90}));
    const std::vector<TrackBookmark> sorted = model.ledger().markers(song);
    EXPECT_EQ(sorted[0].name, "early");
    EXPECT_EQ(sorted[1].name, "early twin");
    EXPECT_TRUE(model.markerPositions("/other.mp3").empty());

    BookmarksModel reloaded(path);
    EXPECT_EQ(reloaded.ledger(), model.ledger());
    // This looks at the stored list directly, where the marker added first is still first even
    // though its position is the highest.
    EXPECT_EQ(reloaded.ledger().markersByTrack.at(song)[0].name, "late");
    EXPECT_TRUE(reloaded.statusMessage().isEmpty());
}

TEST_F(BookmarksModelTest, FileIsCompactSortedAndEscapesSlashes)
{
    BookmarksModel model(path);
    const TrackBookmark marker = model.add(song, "At 1:00", 60);
    model.setResume(song, 700, 3000);
    const QByteArray bytes = varnel::test::readFile(path);
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_TRUE(bytes.contains(R"("\/music\/a\/song.mp3")")) << bytes.constData();
    // Comparing offsets in the raw bytes checks the key order in the file itself; a parsed object
    // would no longer show it.
    EXPECT_LT(bytes.indexOf("markersByTrack"), bytes.indexOf("resumeByTrack"));
    const qsizetype created = bytes.indexOf("\"createdAt\"");
    const qsizetype id = bytes.indexOf("\"id\"");
    const qsizetype name = bytes.indexOf("\"name\"");
    const qsizetype position = bytes.indexOf("\"position\"");
    const qsizetype trackID = bytes.indexOf("\"trackID\"");
    EXPECT_TRUE(created < id && id < name && name < position && position < trackID) << bytes.constData();
    // Ids are written in upper case without braces, and the reader test below feeds in the same
    // form.
    EXPECT_TRUE(bytes.contains(marker.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));

    // createdAt counts seconds from 1 January 2001.
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    const double createdAt = root["markersByTrack"][song][0]["createdAt"].toDouble();
    // The constant is the Unix time of that date in milliseconds, so the subtraction moves the
    // current time to the file's starting point and the division gives seconds. The tolerance of 5
    // covers the time between adding the marker and this line.
    const double expected = (QDateTime::currentMSecsSinceEpoch() - 978307200000.0) / 1000.0;
    EXPECT_NEAR(createdAt, expected, 5.0);
    EXPECT_EQ(root["resumeByTrack"][song].toDouble(), 700);
}

TEST_F(BookmarksModelTest, ReadsSlashesWithAndWithoutEscapes)
{
    // One track key is written plainly and the other with escaped slashes, yet both must name the
    // same track. The marker also has an unknown key, "extra", which the reader has to pass over
    // without calling the file unreadable.
    dir.write("plain.json", R"({"markersByTrack":{"/x/y.mp3":[{"createdAt":1.5,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"n","position":3,"trackID":"/x/y.mp3","extra":1}]},"resumeByTrack":{"\/x\/y.mp3":42}})");
    BookmarksModel model(dir.file("plain.json"));
    EXPECT_TRUE(model.statusMessage().isEmpty());
    EXPECT_EQ(model.resumePosition("/x/y.mp3"), std::optional<double>(42));
    EXPECT_EQ(model.markerPositions("/x/y.mp3"), std::vector<double>{3});
}

struct ResumeCase {
    const char* name;
    double position;
    double duration;
    bool stored;
};

class BookmarkResume : public ::testing::TestWithParam<ResumeCase> {};

// A refused position must leave no trace in memory or on disk. The path starts without a file, so
// the file's existence shows whether setResume() saved.
TEST_P(BookmarkResume, KeepsOnlyValidPositionsOnLongTracks)
{
    test::TempDir dir;
    const QString path = dir.file("bookmarks.json");
    BookmarksModel model(path);
    model.setResume("/t.flac", GetParam().position, GetParam().duration);
    EXPECT_EQ(model.resumePosition("/t.flac").has_value(), GetParam().stored);
    EXPECT_EQ(QFile::exists(path), GetParam().stored) << "nothing is written for an ignored position";
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The limit on the duration is inclusive: 599.9 is refused and 600 is stored. Positions must be
// finite and above zero. NaN has rows for both arguments because comparisons such as less-than are
// false for it, so a check written as a rejection could let it through.
INSTANTIATE_TEST_SUITE_P(
    Table, BookmarkResume,
    ::testing::Values(ResumeCase{"shortTrack", 12, 599.9, false}, ResumeCase{"exactly600", 12, 600, true},
                      ResumeCase{"zero", 0, 3000, false}, ResumeCase{"negative", -4, 3000, false},
                      ResumeCase{"infinite", kInf, 3000, false}, ResumeCase{"notANumber", kNaN, 3000, false},
                      ResumeCase{"durationNaN", 40, kNaN, false}),
    [](const ::testing::TestParamInfo<ResumeCase>& info) { return std::string(info.param.name); });

// With the mode on, the new position 200 is dropped and the earlier 100 stays readable. Adding a
// marker, moving to a new key and clearing a resume position still change the file, as the
// reloaded models show.
TEST_F(BookmarksModelTest, SecureModeBlocksOnlyResumePositions)
{
    BookmarksModel model(path);
    model.setResume(song, 100, 900);
    SecureModeState::shared().setActive(true);
    model.setResume(song, 200, 900);
    EXPECT_EQ(model.resumePosition(song), std::optional<double>(100));
    model.add(song, "m", 5);
    model.rekey(song, "/new.mp3");
    BookmarksModel reloaded(path);
    EXPECT_EQ(reloaded.markerPositions("/new.mp3"), std::vector<double>{5});
    EXPECT_EQ(reloaded.resumePosition("/new.mp3"), std::optional<double>(100));
    model.clearResume("/new.mp3");
    EXPECT_FALSE(BookmarksModel(path).resumePosition("/new.mp3").has_value());
}

// Clearing saves only when there was something to remove. Setting a second position replaces the
// first, so 150 is read back and not 100.
TEST_F(BookmarksModelTest, ClearingAMissingResumeWritesNothing)
{
    BookmarksModel model(path);
    model.clearResume(song);
    EXPECT_FALSE(QFile::exists(path));
    model.setResume(song, 100, 900);
    model.setResume(song, 150, 900);
    EXPECT_EQ(model.resumePosition(song), std::optional<double>(150));
    model.clearResume(song);
    EXPECT_FALSE(model.resumePosition(song).has_value());
}

// The new key's own marker at 50 stays first, and the moved ones follow in position order, 5 then
// 10, although they were added as 10 then 5. For the resume position the moved value wins, so 300
// replaces 900.
TEST_F(BookmarksModelTest, RekeyMovesMarkersAndResumeBehindTheNewKeysOwn)
{
    const QString a = "/v/a.mkv";
    const QString b = "/v/a.mp4";
    BookmarksModel model(path);
    const TrackBookmark ten = model.add(a, "ten", 10);
    model.add(a, "five", 5);
    model.add(b, "fifty", 50);
    model.setResume(a, 300, 1200);
    model.setResume(b, 900, 1200);
    model.rekey(a, b);

    const BookmarkLedger& ledger = model.ledger();
    EXPECT_EQ(ledger.markersByTrack.count(a), 0u);
    const std::vector<TrackBookmark>& list = ledger.markersByTrack.at(b);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].positionSeconds, 50);
    EXPECT_EQ(list[1].positionSeconds, 5);
    EXPECT_EQ(list[2].positionSeconds, 10);
    // Moved markers are made anew under the new key, with a fresh id and creation time. The time
    // is compared with greater-or-equal because both can fall on the same instant.
    EXPECT_NE(list[2].id, ten.id);
    EXPECT_EQ(list[2].trackID, b);
    EXPECT_GE(list[2].createdAt, ten.createdAt);
    EXPECT_EQ(model.resumePosition(b), std::optional<double>(300));
    EXPECT_FALSE(model.resumePosition(a).has_value());
    EXPECT_EQ(BookmarksModel(path).ledger(), ledger);
}

// Equal keys return before any save. Different keys save even when neither has bookmarks, so the
// file appears here with nothing moved.
TEST_F(BookmarksModelTest, RekeyWithEqualKeysWritesNothingAndEmptyKeysWriteOnce)
{
    BookmarksModel model(path);
    model.rekey(song, song);
    EXPECT_FALSE(QFile::exists(path));
    model.rekey("/nothing.mp3", "/else.mp3");
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(BookmarksModelTest, UnreadableFileStartsFreshAndIsKeptAsideAtTheFirstSave)
{
    // This is valid JSON, but it lacks resumeByTrack, and a missing top-level key is enough to
    // make the file unreadable.
    const QByteArray incomplete = R"({"markersByTrack":{}})";
    dir.write("Olvex Varnel/bookmarks.json", incomplete);
    BookmarksModel model(path);
    EXPECT_TRUE(model.statusMessage().startsWith("Bookmarks file unreadable — starting fresh: ")) << model.statusMessage().toStdString();
    EXPECT_TRUE(model.ledger().markersByTrack.empty());
    EXPECT_EQ(varnel::test::readFile(path), incomplete) << "the file is untouched until the next change";

    // The first change moves the old file aside before writing the new one, so its bytes survive
    // under another name. The successful save also clears the status message.
    model.add(song, "m", 1);
    EXPECT_TRUE(model.statusMessage().isEmpty());
    const QStringList aside = QDir(dir.file("Olvex Varnel")).entryList({"bookmarks.json.unreadable.*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(varnel::test::readFile(dir.file("Olvex Varnel/" + aside[0])), incomplete);
    EXPECT_EQ(BookmarksModel(path).markerPositions(song), std::vector<double>{1});
}

TEST_F(BookmarksModelTest, MarkerWithWrongTypeOrNoDateMakesTheFileUnreadable)
{
    // The first value has the wrong type, and the other two are numbers too far out to be accepted
    // as dates: -2e12 seconds is roughly 63,000 years before 2001. One bad marker rejects the
    // whole file, not just itself.
    for (const char* createdAt : {R"("yesterday")", "1e300", "-2e12"}) {
        SCOPED_TRACE(createdAt);
        dir.write("b.json", QByteArray(R"({"markersByTrack":{"/x":[{"createdAt":)") + createdAt
                                + R"(,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"n","position":3,"trackID":"/x"}]},"resumeByTrack":{}})");
        BookmarksModel model(dir.file("b.json"));
        EXPECT_FALSE(model.statusMessage().isEmpty());
        EXPECT_TRUE(model.ledger().markersByTrack.empty());
    }
}

TEST_F(BookmarksModelTest, FailedSaveKeepsTheChangeAndTheNextSaveWritesIt)
{
    // A folder where the file should be makes the write fail.
    QDir().mkpath(path);
    BookmarksModel model(path);
    model.add(song, "m", 7);
    EXPECT_TRUE(model.statusMessage().startsWith("Couldn't save bookmarks: "));
    EXPECT_EQ(model.markerPositions(song), std::vector<double>{7});
    // With the folder gone the path is free again. The next save writes the whole ledger, so the
    // marker at 7 from the failed save reaches the disk together with the one at 8.
    QDir(path).removeRecursively();
    model.add(song, "n", 8);
    EXPECT_TRUE(model.statusMessage().isEmpty());
    EXPECT_EQ(BookmarksModel(path).markerPositions(song), (std::vector<double>{7, 8}));
}

} // namespace
} // namespace varnel
