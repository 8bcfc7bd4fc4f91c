// Dates stored as seconds since 2001: exact to the millisecond, and a number that is no date
// (from a damaged or hostile file) reads as an invalid date instead of overflowing.
#include "platform/ReferenceDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace varnel {
namespace {

TEST(ReferenceDateTest, ReadsBackWhatItWroteToTheMillisecond)
{
    for (double seconds : {0.0, 787230605.25, -978307200.0, 0.001, kMaxReferenceSeconds, -kMaxReferenceSeconds}) {
        SCOPED_TRACE(seconds);
        const QDateTime date = fromReferenceSeconds(seconds);
        ASSERT_TRUE(date.isValid());
        EXPECT_EQ(toReferenceSeconds(date), seconds);
    }
    EXPECT_EQ(fromReferenceSeconds(0), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
}

TEST(ReferenceDateTest, NumbersThatAreNoDateReadAsInvalid)
{
    for (double seconds : {1e300, -1e300, kMaxReferenceSeconds * 1.5, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(seconds);
        EXPECT_FALSE(fromReferenceSeconds(seconds).isValid());
    }
}

} // namespace
} // namespace varnel
