/*
 * Checks playlist edits in memory, with no file involved. Fixed five-track playlists go through
 * block moves, renames, adds, removals and rekeying. Those edits other than moves take the time to
 * stamp as an argument, so a test can tell a changed playlist from an untouched one by whether
 * updatedAt has left kCreated. Playlists are addressed by id, and one test repeats an id within a
 * collection.
 */
#include "collections/Playlist.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

const QDateTime kCreated = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
const QDateTime kLater = kCreated.addSecs(60);

// Draws a new id on each call, so two results are different playlists despite equal names and
// tracks; a copy keeps its id.
Playlist letters()
{
    return Playlist{QUuid::createUuid(), QStringLiteral("Letters"), {"a", "b", "c", "d", "e"}, kCreated, kCreated};
}

struct MoveCase {
    QSet<qsizetype> offsets;
    qsizetype destination;
    QStringList expected;
};

class PlaylistMoveTest : public testing::TestWithParam<MoveCase> {};

TEST_P(PlaylistMoveTest, MovesTheOffsetsAsOneBlock)
{
    Playlist playlist = letters();
    playlist.moveTracks(GetParam().offsets, GetParam().destination);
    EXPECT_EQ(playlist.trackIDs, GetParam().expected);
    EXPECT_EQ(playlist.updatedAt, kCreated);
}

// The destination is a gap in the list as it stood before the move. With {4, 0} and 2, taking out
// a and e leaves b, c, d; one moved entry lay ahead of the gap, so the block goes in at 1: b, a,
// e, c, d. The block keeps list order, not the order the offsets were given in.
INSTANTIATE_TEST_SUITE_P(Examples, PlaylistMoveTest,
    testing::Values(MoveCase{{1, 3}, 5, {"a", "c", "e", "b", "d"}}, MoveCase{{3}, 0, {"d", "a", "b", "c", "e"}},
                    MoveCase{{0}, 1, {"a", "b", "c", "d", "e"}}, MoveCase{{4, 0}, 2, {"b", "a", "e", "c", "d"}},
                    MoveCase{{1, 7, -2}, 0, {"b", "a", "c", "d", "e"}}, // out-of-range offsets dropped
                    MoveCase{{1}, 6, {"a", "b", "c", "d", "e"}},        // destination past the end
                    MoveCase{{1}, -1, {"a", "b", "c", "d", "e"}}, MoveCase{{9}, 0, {"a", "b", "c", "d", "e"}},
                    MoveCase{{}, 2, {"a", "b", "c", "d", "e"}}));

TEST(PlaylistCollectionTest, StampsUpdatedAtOnlyWhenAnEditChangesThePlaylist)
{
    PlaylistCollection collection;
    collection.playlists = {letters()};
    const QUuid id = collection.playlists[0].id;

    // Same name, blank name, no tracks, and indexes just outside 0 to 4: each must leave updatedAt
    // alone too.
    collection.rename(id, QStringLiteral("Letters"), kLater);
    collection.rename(id, QStringLiteral("   "), kLater);
    collection.addTracks({}, id, kLater);
    collection.removeTrack(-1, id, kLater);
    collection.removeTrack(5, id, kLater);
    EXPECT_EQ(collection.playlists[0].name, "Letters");
    EXPECT_EQ(collection.playlists[0].trackIDs.size(), 5);
    EXPECT_EQ(collection.playlists[0].updatedAt, kCreated);

    collection.rename(id, QStringLiteral("  Vowels \n"), kLater);
    EXPECT_EQ(collection.playlists[0].name, "Vowels");
    EXPECT_EQ(collection.playlists[0].updatedAt, kLater);

    const QDateTime evenLater = kLater.addSecs(1);
    collection.addTracks({"a", "a"}, id, evenLater);
    EXPECT_EQ(collection.playlists[0].trackIDs, QStringList({"a", "b", "c", "d", "e", "a", "a"}));
    EXPECT_EQ(collection.playlists[0].updatedAt, evenLater);

    collection.removeTrack(0, id, kLater.addSecs(2));
    EXPECT_EQ(collection.playlists[0].trackIDs.first(), "b");
    EXPECT_EQ(collection.playlists[0].createdAt, kCreated);
}

TEST(PlaylistCollectionTest, LooksUpTheFirstPlaylistWithAnIdAndDeletesEveryOne)
{
    Playlist first = letters();
    // Shares the first one's id, so a rename must stop at index 0 while a removal takes both.
    Playlist twin = first;
    twin.name = QStringLiteral("Twin");
    Playlist other = letters();
    PlaylistCollection collection{{first, other, twin}};

    collection.rename(first.id, QStringLiteral("Renamed"), kLater);
    EXPECT_EQ(collection.playlists[0].name, "Renamed");
    EXPECT_EQ(collection.playlists[2].name, "Twin");
    ASSERT_TRUE(collection.playlist(first.id));
    EXPECT_EQ(collection.playlist(first.id)->name, "Renamed");
    EXPECT_FALSE(collection.playlist(QUuid::createUuid()));

    collection.remove(QUuid::createUuid());
    EXPECT_EQ(collection.playlists.size(), 3);
    collection.remove(first.id);
    ASSERT_EQ(collection.playlists.size(), 1);
    EXPECT_EQ(collection.playlists[0].id, other.id);
}

TEST(PlaylistCollectionTest, RekeysWholeEntriesOnly)
{
    Playlist playlist = letters();
    // The .part entry starts with the rekeyed path and must stay, while both exact duplicates
    // change.
    playlist.trackIDs = {"/m/a.mkv", "/m/a.mkv.part", "/m/b.mp3", "/m/a.mkv"};
    PlaylistCollection collection{{playlist, letters()}};
    EXPECT_TRUE(collection.rekeyTrack("/m/a.mkv", "/m/a.mp4", kLater));
    EXPECT_EQ(collection.playlists[0].trackIDs, QStringList({"/m/a.mp4", "/m/a.mkv.part", "/m/b.mp3", "/m/a.mp4"}));
    EXPECT_EQ(collection.playlists[0].updatedAt, kLater);
    EXPECT_EQ(collection.playlists[1].updatedAt, kCreated);
    EXPECT_FALSE(collection.rekeyTrack("/m/none", "/m/other", kLater));
}

} // namespace
} // namespace varnel
