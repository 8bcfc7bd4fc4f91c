/*
 * Checks the plain functions behind an update offer: the order of version strings, the choice of a
 * release from feed XML, the addresses that are accepted and the wording of a time span. They are
 * called directly with values, so no server or event loop is needed. A feed reading has two
 * results, the newest release and an error text, and the tests keep a readable feed without
 * releases apart from one that can't be read.
 */
#include "shell/Appcast.h"
#include "shell/RelativeTimeText.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

// A pair in which the first version must sort strictly before the second; equal spellings belong
// in the test for zeros.
struct VersionCase {
    const char* older;
    const char* newer;
    friend void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.older << " < " << c.newer; }
};

class CompareVersionsTest : public ::testing::TestWithParam<VersionCase> {};

// Checks both directions, so a comparison that ignores the order of its arguments can't pass.
TEST_P(CompareVersionsTest, OrdersReleasesPartByPart)
{
    const QString older = QString::fromLatin1(GetParam().older);
    const QString newer = QString::fromLatin1(GetParam().newer);
    EXPECT_LT(compareVersions(older, newer), 0);
    EXPECT_GT(compareVersions(newer, older), 0);
    EXPECT_EQ(compareVersions(newer, newer), 0);
}

// Number parts compare by value, so 1.9 is below 1.10 although it sorts after it as text. A letter
// suffix puts a version before the plain one: 2.0b3 < 2.0b12 < 2.0. The last pair differs only in
// its final digit, which a conversion to double would lose.
INSTANTIATE_TEST_SUITE_P(Pairs, CompareVersionsTest,
    ::testing::Values(VersionCase{"1", "2"}, VersionCase{"1.9", "1.10"}, VersionCase{"1.0", "1.0.1"},
        VersionCase{"2.0b3", "2.0"}, VersionCase{"2.0b3", "2.0b12"}, VersionCase{"2.0a1", "2.0b1"},
        VersionCase{"0.9.9", "1.0"}, VersionCase{"99", "100"}, VersionCase{"1.2-rc1", "1.2.0.1"},
        VersionCase{"1.0b", "1"}, VersionCase{"1", "1.0.0.1"},
        // Longer than any machine integer: still compared by value, never read as 0.
        VersionCase{"0", "99999999999999999999"}, VersionCase{"1.99999999999999999999", "1.100000000000000000000"},
        VersionCase{"18446744073709551616", "18446744073709551617"}));

// A missing part counts as 0, so "1" equals "1.0.0", and "007" is read as the number 7.
TEST(CompareVersions, TrailingZerosAndLeadingZerosChangeNothing)
{
    for (const auto& [a, b] : std::initializer_list<std::pair<const char*, const char*>>{
             {"1.0", "1"}, {"1.0.0", "1"}, {"2.00", "2.0.0.0"}, {"007", "7"}, {"0.1.0", "0.1"}}) {
        EXPECT_EQ(compareVersions(QString::fromLatin1(a), QString::fromLatin1(b)), 0) << a << " vs " << b;
        EXPECT_EQ(compareVersions(QString::fromLatin1(b), QString::fromLatin1(a)), 0) << b << " vs " << a;
    }
}

TEST(AppcastTest, PicksTheNewestReleaseWhateverTheOrder)
{
    // The newest release stands in the middle, so taking the first or last item fails, and 9 would
    // win over 13 if compared as text. Release 13 has no link or version element: its version,
    // display version and page all come from the enclosure's attributes. The markup inside its
    // title must not upset the reading of what follows.
    const QByteArray xml = R"(<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel><title>Feed</title><link>https://example.invalid/</link>
<item><title>Two</title><sparkle:version>12</sparkle:version><sparkle:shortVersionString>1.2</sparkle:shortVersionString>
  <link>https://example.invalid/1.2</link></item>
<item><title>Three <b>bold</b></title>
  <enclosure url="https://example.invalid/v13.tar.gz" sparkle:version="13" sparkle:shortVersionString="1.3" length="1"/></item>
<item><title>One</title><sparkle:version>9</sparkle:version><link>https://example.invalid/0.9</link></item>
</channel></rss>)";
    const AppcastReading reading = readAppcast(xml);
    EXPECT_TRUE(reading.error.isEmpty());
    ASSERT_TRUE(reading.newest);
    EXPECT_EQ(reading.newest->version, QStringLiteral("13"));
    EXPECT_EQ(reading.newest->shortVersion, QStringLiteral("1.3"));
    EXPECT_EQ(reading.newest->pageUrl, QUrl(QStringLiteral("https://example.invalid/v13.tar.gz")));
}

// Releases 50 and 40 are higher but their links are not HTTPS, and the third item has no version,
// so 3 is left. It has no display version either, and its version fills that place.
TEST(AppcastTest, SkipsReleasesWithoutAVersionOrASafePage)
{
    const QByteArray xml = R"(<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel>
<item><sparkle:version>50</sparkle:version><link>http://example.invalid/plain-http</link></item>
<item><sparkle:version>40</sparkle:version><link>javascript:alert(1)</link></item>
<item><link>https://example.invalid/no-version</link></item>
<item><sparkle:version>3</sparkle:version><link>https://example.invalid/3</link></item>
</channel></rss>)";
    const AppcastReading reading = readAppcast(xml);
    ASSERT_TRUE(reading.newest);
    EXPECT_EQ(reading.newest->version, QStringLiteral("3"));
    EXPECT_EQ(reading.newest->shortVersion, QStringLiteral("3"));
}

TEST(AppcastTest, AnEmptyChannelHasNoReleaseAndBrokenXmlIsAnError)
{
    EXPECT_FALSE(readAppcast("<rss><channel></channel></rss>").newest);
    EXPECT_TRUE(readAppcast("<rss><channel></channel></rss>").error.isEmpty());
    // Cut-off XML, a root element that isn't a feed and empty input all give the same error,
    // unlike the empty channel above, which gives none.
    for (const QByteArray& bad : {QByteArray("<rss><channel><item>"), QByteArray("<html>not a feed</html>"), QByteArray()}) {
        const AppcastReading reading = readAppcast(bad);
        EXPECT_FALSE(reading.newest);
        EXPECT_EQ(reading.error, QStringLiteral("The update feed can't be read.")) << bad.constData();
    }
}

// Loopback is recognised as an IPv4 address, as an IPv6 address and by name, with or without a
// port. Other schemes and an empty address are refused.
TEST(AppcastTest, AcceptsHttpsAnywhereAndPlainHttpOnlyOnLoopback)
{
    EXPECT_TRUE(isAcceptableUpdateUrl(QUrl(QStringLiteral("https://updates.example.invalid/appcast.xml"))));
    EXPECT_TRUE(isAcceptableUpdateUrl(QUrl(QStringLiteral("http://127.0.0.1:8080/appcast.xml"))));
    EXPECT_TRUE(isAcceptableUpdateUrl(QUrl(QStringLiteral("http://[::1]/appcast.xml"))));
    EXPECT_TRUE(isAcceptableUpdateUrl(QUrl(QStringLiteral("http://localhost/appcast.xml"))));
    EXPECT_FALSE(isAcceptableUpdateUrl(QUrl(QStringLiteral("http://updates.example.invalid/appcast.xml"))));
    EXPECT_FALSE(isAcceptableUpdateUrl(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(isAcceptableUpdateUrl(QUrl()));
}

// A negative secondsAgo stands for a time in the future.
struct RelativeCase {
    qint64 secondsAgo;
    const char* text;
    friend void PrintTo(const RelativeCase& c, std::ostream* os) { *os << c.secondsAgo << " s"; }
};

class RelativeTimeTextTest : public ::testing::TestWithParam<RelativeCase> {};

// Both times are passed in, so the result doesn't depend on the clock.
TEST_P(RelativeTimeTextTest, UsesTheLargestWholeUnit)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    EXPECT_EQ(relativeTimeText(now.addSecs(-GetParam().secondsAgo), now), QString::fromUtf8(GetParam().text));
}

// The remainder is dropped, not rounded: 119 seconds is 1 minute, and 3 * 3600 + 59 is 3 hours.
// The pairs 59 and 60, or 6 and 14 days, show the change of unit, and -7200 turns the wording to
// "in 2 hours".
INSTANTIATE_TEST_SUITE_P(Spans, RelativeTimeTextTest,
    ::testing::Values(RelativeCase{0, "0 seconds ago"}, RelativeCase{1, "1 second ago"}, RelativeCase{59, "59 seconds ago"},
        RelativeCase{60, "1 minute ago"}, RelativeCase{119, "1 minute ago"}, RelativeCase{3 * 3600 + 59, "3 hours ago"},
        RelativeCase{86400, "1 day ago"}, RelativeCase{6 * 86400, "6 days ago"}, RelativeCase{14 * 86400, "2 weeks ago"},
        RelativeCase{61 * 86400, "2 months ago"}, RelativeCase{400 * 86400, "1 year ago"},
        RelativeCase{-7200, "in 2 hours"}));

} // namespace
} // namespace varnel
