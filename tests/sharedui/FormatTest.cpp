// Byte counts, rates, counts and the workspace key equivalents.

#include "sharedui/OlvexFormat.h"
#include "sharedui/OlvexMetrics.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace olvex {
namespace {

// Pins the exact text that OlvexFormat and the workspace shortcut helpers return, mostly through
// tables of input and expected string. The fixture makes the plain C locale the process default
// before each of its tests, so separators don't depend on the machine. A test about another locale
// sets its own default first, and tear-down puts the system locale back for whatever runs next.
const QString kDash = QString(QChar(0x2014));

class OlvexFormatTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(OlvexFormatTest, Bytes)
{
    // Units step by 1000. KB rounds to whole numbers, MB keeps up to one decimal and GB up to two,
    // with trailing zeros dropped. Rounding can carry into the next unit: 999,999 would be 1000
    // KB, so it reads 1 MB.
    const std::pair<std::int64_t, QString> rows[] = {
        {0, kDash},
        {-5, kDash},
        {1, QStringLiteral("1 byte")},
        {999, QStringLiteral("999 bytes")},
        {1000, QStringLiteral("1 KB")},
        {1500, QStringLiteral("2 KB")},
        {999'999, QStringLiteral("1 MB")},
        {1'530'000, QStringLiteral("1.5 MB")},
        {2'000'000, QStringLiteral("2 MB")},
        {1'234'567'890, QStringLiteral("1.23 GB")},
        {std::numeric_limits<std::int64_t>::max(), QStringLiteral("9.22 EB")},
    };
    for (const auto& [count, text] : rows)
        EXPECT_EQ(OlvexFormat::bytes(count), text) << count;
}

TEST_F(OlvexFormatTest, BytesUseTheUsersDecimalSeparator)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(OlvexFormat::bytes(1'530'000), QStringLiteral("1,5 MB"));
}

TEST_F(OlvexFormatTest, Rate)
{
    // Fractions are cut, not rounded: 999.99 stays at 999 bytes, where rounding would reach 1 KB.
    // So 0.5 becomes zero bytes and shows the dash with its "/s", while zero, negative, non-finite
    // or too large rates such as 1e30 give the bare dash.
    const std::pair<double, QString> rows[] = {
        {0, kDash},
        {-3, kDash},
        {std::nan(""), kDash},
        {0.5, kDash + QStringLiteral("/s")},
        {2048.9, QStringLiteral("2 KB/s")},
        {999.99, QStringLiteral("999 bytes/s")},
        {std::numeric_limits<double>::infinity(), kDash},
        {1e30, kDash},
    };
    for (const auto& [rate, text] : rows)
        EXPECT_EQ(OlvexFormat::rate(rate), text) << rate;
}

TEST_F(OlvexFormatTest, CountGroupsInTheCurrentLocale)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(OlvexFormat::count(1234567), QStringLiteral("1,234,567"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(OlvexFormat::count(1234567), QStringLiteral("1.234.567"));
    EXPECT_EQ(OlvexFormat::count(-42), QStringLiteral("-42"));
}

TEST_F(OlvexFormatTest, KeyEquivalents)
{
    const std::pair<int, std::optional<QChar>> rows[] = {
        {0, QLatin1Char('1')}, {4, QLatin1Char('5')}, {8, QLatin1Char('9')}, {9, std::nullopt}, {-1, std::nullopt},
        {std::numeric_limits<int>::min(), std::nullopt}};
    for (const auto& [index, key] : rows)
        EXPECT_EQ(OlvexWorkspaceShortcuts::keyEquivalent(index), key) << index;
    // Index 3 has a key of its own, so the false flag alone takes it away.
    EXPECT_EQ(OlvexWorkspaceShortcuts::enabledKeyEquivalent(3, false), std::nullopt);
    EXPECT_EQ(OlvexWorkspaceShortcuts::enabledKeyEquivalent(3, true), QLatin1Char('4'));
    EXPECT_EQ(OlvexWorkspaceShortcuts::shortcut(0), QKeySequence(Qt::CTRL | Qt::Key_1));
    EXPECT_TRUE(OlvexWorkspaceShortcuts::shortcut(9).isEmpty());
}

TEST(OlvexMetricsTest, KitVersion) { EXPECT_STREQ(OlvexKitVersion::current, "1.2.2"); }

} // namespace
} // namespace olvex
