/*
 * Checks the command palette's fixed table of entries and the filter that searches it. Queries run
 * over the full table and are compared by id, in order, so both the matches and their ranking are
 * covered. A separate test pins chosen entries by index and checks the keywords of the whole
 * table.
 */
#include "shell/PaletteEntry.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// Reduces the filter's result to ids and keeps its order, because the order is part of what is
// tested.
QStringList idsFor(const QString& query)
{
    QStringList ids;
    for (const PaletteEntry& entry : PaletteEntry::filter(PaletteEntry::all(), query))
        ids << entry.id;
    return ids;
}

struct FilterCase {
    const char* query;
    QStringList ids;
};

class PaletteFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(PaletteFilterTest, ListsTitleMatchesThenKeywordMatchesInTableOrder)
{
    EXPECT_EQ(idsFor(QString::fromUtf8(GetParam().query)), GetParam().ids) << GetParam().query;
}

// The ids in table order. An entry added to the table belongs here at the same place, and the
// count and fixed indexes in the last test have to follow.
const QStringList kAllIDs{"library", "library-albums", "library-artists", "library-genres", "library-folders", "player",
                          "history", "playlists", "convert", "radio", "effects"};

// A query of nothing but white space counts as empty and lists everything. Spaces around a query
// and its case are ignored, so "  EQ  " finds effects. "rock" finds two entries, and "eq rock"
// narrows them to one.
INSTANTIATE_TEST_SUITE_P(
    Queries, PaletteFilterTest,
    ::testing::Values(FilterCase{"", kAllIDs}, FilterCase{" \n\t ", kAllIDs}, FilterCase{"albums", {"library-albums"}},
                      FilterCase{"Albums", {"library-albums"}}, FilterCase{"  EQ  ", {"effects"}},
                      FilterCase{"rock", {"library-genres", "effects"}}, FilterCase{"eq rock", {"effects"}},
                      FilterCase{"resume", {"player"}},
                      // Title matches first (Library — Songs, Albums, Artists, Player, Playlists,
                      // Radio), then keyword matches, each group in table order.
                      FilterCase{"a",
                                 {"library", "library-albums", "library-artists", "player", "playlists", "radio", "library-genres",
                                  "library-folders", "history", "convert", "effects"}},
                      FilterCase{"xyz", {}},
                      // The keyword must contain the query, not the other way round.
                      FilterCase{"rock music", {}}));

TEST(PaletteEntryTest, EntriesOpenTheirPagesAndKeywordsAreLowerCase)
{
    const QList<PaletteEntry>& all = PaletteEntry::all();
    ASSERT_EQ(all.size(), 11);
    EXPECT_EQ(all[0].title, QStringLiteral("Library — Songs"));
    EXPECT_EQ(all[0].segmentID, QStringLiteral("library.songs"));
    EXPECT_EQ(all[5].workspaceID, QStringLiteral("now-playing"));
    // The player entry names a workspace without a segment, unlike radio, which opens a segment of
    // the same workspace.
    EXPECT_FALSE(all[5].segmentID.has_value());
    EXPECT_EQ(all[9].segmentID, QStringLiteral("now-playing.radio"));
    EXPECT_EQ(all[8].title, QStringLiteral("Convert & Trim"));
    // A keyword with a capital letter added to the table fails here, with the entry's id in the
    // message.
    for (const PaletteEntry& entry : all) {
        for (const QString& keyword : entry.keywords)
            EXPECT_EQ(keyword, keyword.toLower()) << entry.id.toStdString();
    }
}

} // namespace
