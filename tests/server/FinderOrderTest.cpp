/*
 * Sorts one shuffled list with finderLess and compares the whole order: digit runs count by value,
 * so "track 009b.mp3" falls between 9 and 10, and the empty name leads.
 */
#include "server/FinderOrder.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

namespace varnel {
namespace {

TEST(FinderOrder, NumbersByValueLettersWithoutCase)
{
    QStringList names{"track 10.mp3", "Track 9.mp3", "track 009b.mp3", "b", "A", "a", "10", "9", "", "x2y10", "x2y9"};
    std::sort(names.begin(), names.end(), finderLess);
    EXPECT_EQ(names, QStringList({"", "9", "10", "A", "a", "b", "Track 9.mp3", "track 009b.mp3", "track 10.mp3",
                                  "x2y9", "x2y10"}));
}

} // namespace
} // namespace varnel
