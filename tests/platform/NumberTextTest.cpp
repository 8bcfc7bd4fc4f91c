/*
 * Holds the number formatters to tables of exact texts, for durations shown as a clock, times with
 * milliseconds and plain decimals. One case type feeds both duration tables, so the same kinds of
 * awkward input, such as negative and NaN seconds, can be tried on each formatter. The last test
 * switches the process to a locale with a decimal comma to show that it has no influence.
 */
#include "platform/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

using namespace varnel;

struct DurationCase {
    double seconds;
    const char* text;
};

class FormatDurationTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(FormatDurationTest, FormatsAsTheSharedRuleSays)
{
    EXPECT_EQ(formatDuration(GetParam().seconds).toStdString(), GetParam().text);
}

// Rounding to whole seconds comes before the split into units: 3599.5 becomes 3600 and prints as
// 1:00:00, not 59:60. Huge values are capped: 277777777777:46:40 is exactly 1e15 seconds.
INSTANTIATE_TEST_SUITE_P(Table, FormatDurationTest,
    ::testing::Values(DurationCase{0, "0:00"}, DurationCase{0.49, "0:00"}, DurationCase{0.5, "0:01"},
        DurationCase{59.4, "0:59"}, DurationCase{59.6, "1:00"}, DurationCase{61, "1:01"},
        DurationCase{3599.4, "59:59"}, DurationCase{3599.5, "1:00:00"}, DurationCase{3661, "1:01:01"},
        DurationCase{36000, "10:00:00"}, DurationCase{-1, "0:00"},
        DurationCase{std::numeric_limits<double>::quiet_NaN(), "0:00"},
        DurationCase{std::numeric_limits<double>::infinity(), "0:00"},
        DurationCase{1e300, "277777777777:46:40"}));

class FfmpegTimeTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(FfmpegTimeTest, FormatsHoursMinutesAndMilliseconds)
{
    EXPECT_EQ(ffmpegTime(GetParam().seconds).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, FfmpegTimeTest,
    ::testing::Values(DurationCase{0, "00:00:00.000"}, DurationCase{1.5, "00:00:01.500"},
        DurationCase{59.9994, "00:00:59.999"},
        // Rounding carries into the minute and the hour instead of printing 60.000.
        DurationCase{59.9996, "00:01:00.000"}, DurationCase{3599.9999, "01:00:00.000"},
        DurationCase{3723.25, "01:02:03.250"}, DurationCase{-3, "00:00:00.000"},
        DurationCase{std::numeric_limits<double>::quiet_NaN(), "00:00:00.000"}));

TEST(MachineNumberTest, IgnoresTheUserLocale)
{
    // With a null argument setlocale only asks. The text it returns may be overwritten by the next
    // call, so it is copied into a string below.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // A destructor restores the locale because a failed ASSERT returns early, and later tests in
    // this process would otherwise run with the comma.
    struct RestoreLocale {
        std::string saved;
        ~RestoreLocale() { std::setlocale(LC_NUMERIC, saved.c_str()); }
    } restore{previous ? previous : "C"};
    // A locale with a decimal comma (scripts/bootstrap generates it).
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "no de_DE.UTF-8 locale: run scripts/bootstrap";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(machineNumber(1.25, 3), "1.250");
    // Without a digit count no padding is added, so -2.0 prints as "-2".
    EXPECT_EQ(machineNumber(0.5), "0.5");
    EXPECT_EQ(machineNumber(1234567.0, 1), "1234567.0");
    EXPECT_EQ(machineNumber(-2.0), "-2");
}
