/*
 * Checks how a list of tracks is grouped, summed up, ordered and filtered, using tracks built in
 * memory. Letter case is the thread through the tests: names that differ only in case stay
 * separate when genres are counted or an album's artists are compared, but count as equal when
 * sorting and searching. Ties in a sort keep their input order.
 */
#include "library/LibrarySummaries.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using test::makeTrack;

// Builds the path from the three tags, such as /m/a-b-1.mp3, so tracks in one list need a
// different artist, album or title to get different paths.
Track withTags(const QString& artist, const QString& album, const QString& title, const QString& genre = {},
               double durationSeconds = 0)
{
    return makeTrack(QStringLiteral("/m/%1-%2-%3.mp3").arg(artist, album, title), title, artist, album, genre,
                     durationSeconds);
}

TEST(NameSummary, GenresKeepCaseAndSkipEmpty)
{
    const QList<Track> tracks{withTags(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("1"), QStringLiteral("Rock")),
                              withTags(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("rock")),
                              withTags(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("3"), QStringLiteral("Jazz")),
                              withTags(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("4"), QString()),
                              withTags(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("5"), QStringLiteral(" "))};
    const auto genres = NameSummary::genres(tracks);
    // Five tracks give four names because the empty genre is dropped. The assertion stops the test
    // before the indexing below could run past the end.
    ASSERT_EQ(genres.size(), 4);
    EXPECT_EQ(genres[0], (NameSummary{QStringLiteral(" "), 1})); // a genre of spaces counts
    EXPECT_EQ(genres[1], (NameSummary{QStringLiteral("Jazz"), 1}));
    // Rock and rock share the sort key rock, so they are compared as a set, which leaves their
    // order relative to each other open.
    QSet<QString> rocks{genres[2].name, genres[3].name};
    EXPECT_EQ(rocks, (QSet<QString>{QStringLiteral("Rock"), QStringLiteral("rock")}));
    EXPECT_EQ(genres[2].trackCount, 1);
}

TEST(NameSummary, SortByNameIsStableOnLowerCase)
{
    QList<NameSummary> names{{QStringLiteral("beta"), 1}, {QStringLiteral("ABBA"), 2}, {QStringLiteral("Beta"), 3},
                             {QStringLiteral("abba"), 4}};
    // The lower-case keys are beta, abba, beta, abba. Both pairs tie, so counts 2 and 4 come
    // first, then 1 and 3, each pair in input order.
    NameSummary::sortByName(names);
    EXPECT_EQ(names, (QList<NameSummary>{{QStringLiteral("ABBA"), 2}, {QStringLiteral("abba"), 4},
                                         {QStringLiteral("beta"), 1}, {QStringLiteral("Beta"), 3}}));
    const auto summaries = NameSummary::summaries(
        groupByArtist({withTags(QStringLiteral("X"), QStringLiteral("a"), QStringLiteral("1")),
                       withTags(QStringLiteral("X"), QStringLiteral("a"), QStringLiteral("2"))}));
    EXPECT_EQ(summaries, (QList<NameSummary>{{QStringLiteral("X"), 2}}));
}

TEST(AlbumSummary, OneArtistOrVarious)
{
    const auto same = AlbumSummary::summarize(
        QStringLiteral("Abbey Road"), {withTags(QStringLiteral("Beatles"), QStringLiteral("Abbey Road"), QStringLiteral("1"), {}, 60.5),
                                       withTags(QStringLiteral("Beatles"), QStringLiteral("Abbey Road"), QStringLiteral("2"), {}, 30)});
    EXPECT_EQ(same, (AlbumSummary{QStringLiteral("Abbey Road"), QStringLiteral("Abbey Road"), QStringLiteral("Beatles"), 2, 90.5}));
    // Beatles and beatles count as two artists here, unlike in libraryOrder, so the album is
    // credited to Various Artists.
    const auto mixed = AlbumSummary::summarize(
        QStringLiteral("X"), {withTags(QStringLiteral("Beatles"), QStringLiteral("X"), QStringLiteral("1")),
                              withTags(QStringLiteral("beatles"), QStringLiteral("X"), QStringLiteral("2"))});
    EXPECT_EQ(mixed.artist, QStringLiteral("Various Artists"));
    // With no tracks there is no single artist to name, so the Various Artists label applies here
    // too, with zero totals.
    EXPECT_EQ(AlbumSummary::summarize(QStringLiteral("Empty"), {}),
              (AlbumSummary{QStringLiteral("Empty"), QStringLiteral("Empty"), QStringLiteral("Various Artists"), 0, 0}));
}

TEST(LibraryOrder, ArtistAlbumTitleWithoutCase)
{
    const Track abba = withTags(QStringLiteral("abba"), QStringLiteral("B"), QStringLiteral("z"));
    const Track abbaUpper = withTags(QStringLiteral("ABBA"), QStringLiteral("a"), QStringLiteral("z"));
    const Track abbaGold = withTags(QStringLiteral("ABBA Gold"), QStringLiteral("a"), QStringLiteral("a"));
    // The artist decides first: abba sorts before abba gold, although album B would come after
    // album a.
    EXPECT_TRUE(libraryOrder(abba, abbaGold));
    // Album a must precede B, which also shows that albums are compared without case, as a plain
    // comparison puts capitals first.
    EXPECT_TRUE(libraryOrder(abbaUpper, abba)); // equal artists fall through to the album
    // A sort comparator must return false for a track against itself.
    EXPECT_FALSE(libraryOrder(abba, abba));
    const QList<Track> sorted = sortedInLibraryOrder({abbaGold, abba, abbaUpper});
    EXPECT_EQ(sorted, (QList<Track>{abbaUpper, abba, abbaGold}));
    // Fully equal keys keep their input order.
    const Track twinA = withTags(QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"));
    // Differs from twinA only in case, so any tie-break on case or path could swap the two.
    Track twinB = withTags(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"));
    EXPECT_EQ(sortedInLibraryOrder({twinB, twinA}), (QList<Track>{twinB, twinA}));
}

TEST(FilterTracks, MatchesTagsNotPaths)
{
    const Track rock = withTags(QStringLiteral("Band"), QStringLiteral("LP"), QStringLiteral("Song"), QStringLiteral("Rock"));
    const Track jazz = withTags(QStringLiteral("Trio"), QStringLiteral("Live"), QStringLiteral("Tune"), QStringLiteral("Jazz"));
    const QList<Track> tracks{rock, jazz};
    EXPECT_EQ(filterTracks(tracks, QStringLiteral("   ")), tracks);
    // The query is trimmed and matched without case, so this finds the genre Rock; the next one
    // matches part of the album name Live.
    EXPECT_EQ(filterTracks(tracks, QStringLiteral("  ROCK \n")), QList<Track>{rock});
    EXPECT_EQ(filterTracks(tracks, QStringLiteral("liv")), QList<Track>{jazz});
    EXPECT_TRUE(filterTracks(tracks, QStringLiteral(".mp3")).isEmpty()); // only in the path
}

} // namespace
} // namespace varnel
