/*
 * Checks how radio stations are read from typed addresses, from M3U and PLS lists and from saved
 * JSON records. Tables pair an input with the result expected from streamURL, parseList or
 * decodeStations, and GoogleTest turns each row into its own test. The single tests add the naming
 * of a station by its host, the exact saved bytes and the text encoding of a list. The inputs are
 * held in memory, and the cases share no state.
 */
#include "collections/RadioStation.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

struct AddressCase {
    QString text;
    std::optional<QString> expected;
};

class StreamURLTest : public testing::TestWithParam<AddressCase> {};

TEST_P(StreamURLTest, AcceptsWebAddressesWithAHostAsTyped)
{
    EXPECT_EQ(RadioStation::streamURL(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, StreamURLTest,
    testing::Values(AddressCase{" \thttp://radio.example/stream.mp3\t ", QStringLiteral("http://radio.example/stream.mp3")},
                    AddressCase{"HTTPS://Radio.Example:8443/Live.m3u8?id=1", QStringLiteral("HTTPS://Radio.Example:8443/Live.m3u8?id=1")},
                    AddressCase{"http://radio.example/a%20b", QStringLiteral("http://radio.example/a%20b")},
                    AddressCase{"http://radio.example/a b", std::nullopt}, // inner space
                    AddressCase{"http://radio.example/a\n", std::nullopt},  // a line break is not trimmed
                    AddressCase{"ftp://radio.example/stream", std::nullopt},
                    AddressCase{"rtsp://radio.example/stream", std::nullopt}, AddressCase{"http:///stream", std::nullopt},
                    AddressCase{"file:///home/me/a.mp3", std::nullopt}, AddressCase{"/stream.mp3", std::nullopt},
                    AddressCase{"radio.example/stream", std::nullopt}, AddressCase{"", std::nullopt},
                    AddressCase{"http://[::1/", std::nullopt}));

struct ListCase {
    const char* name;
    QString text;
    QList<std::pair<QString, QString>> stations; // name, url
};

class ParseListTest : public testing::TestWithParam<ListCase> {};

TEST_P(ParseListTest, ReadsTheStationsOfAList)
{
    QList<std::pair<QString, QString>> read;
    for (const RadioStation& station : RadioStation::parseList(GetParam().text, QStringLiteral("Fallback"))) {
        // The address doubles as the station's id, so two entries with one address would share an
        // id; the row "repeat keeps the first" shows the later one being dropped.
        EXPECT_EQ(station.id, station.url);
        EXPECT_FALSE(station.isFavourite);
        read.append({station.name, station.url});
    }
    EXPECT_EQ(read, GetParam().stations);
}

using S = std::pair<QString, QString>;
// An #EXTINF title runs from the first comma to the line's end and is held until an accepted
// address uses it: in the second row the first station becomes "Jazz, Blues & More" and the next,
// with no title left, "Fallback". A [playlist] section or a File1 key, whatever its case, makes
// the text PLS. PLS entries are sorted by number, so -1 comes before 5, while "file 2" and a
// number too big for 64 bits are skipped.
INSTANTIATE_TEST_SUITE_P(Table, ParseListTest,
    testing::Values(
        ListCase{"empty", "", {}},
        ListCase{"m3u with titles",
                 "#EXTM3U\n#EXTINF:-1,Jazz, Blues & More\nhttp://a.example/jazz\n\n# comment\nhttp://b.example/pop\n",
                 {S{"Jazz, Blues & More", "http://a.example/jazz"}, S{"Fallback", "http://b.example/pop"}}},
        ListCase{"carriage returns only", "#EXTM3U\r#EXTINF:-1,One\rhttp://a.example/1\r",
                 {S{"One", "http://a.example/1"}}},
        ListCase{"crlf", "#EXTINF:-1,One\r\nhttp://a.example/1\r\n", {S{"One", "http://a.example/1"}}},
        ListCase{"extinf without comma names by host", "#EXTINF:-1\nhttp://a.example/1\n", {S{"a.example", "http://a.example/1"}}},
        ListCase{"title carries over a relative line",
                 "#EXTINF:10,Segment\nsegment1.ts\nhttp://a.example/live\n", {S{"Segment", "http://a.example/live"}}},
        ListCase{"second extinf replaces the first", "#EXTINF:1,First\n#EXTINF:1,Second\nhttp://a.example/1",
                 {S{"Second", "http://a.example/1"}}},
        ListCase{"lower-case extinf is a comment", "#extinf:1,Ignored\nhttp://a.example/1", {S{"Fallback", "http://a.example/1"}}},
        ListCase{"schemes", "HTTP://A.example/1\nftp://a.example/2\nrtsp://a.example/3\nhttp:///4\n",
                 {S{"Fallback", "HTTP://A.example/1"}}},
        ListCase{"repeat keeps the first", "#EXTINF:1,First\nhttp://a.example/1\n#EXTINF:1,Again\nhttp://a.example/1\n",
                 {S{"First", "http://a.example/1"}}},
        ListCase{"pls in entry order",
                 "[playlist]\nFile2=http://a.example/2\nTitle2=Two\nFile1=http://a.example/1\nTitle1= One \nNumberOfEntries=2\n",
                 {S{"One", "http://a.example/1"}, S{"Two", "http://a.example/2"}}},
        ListCase{"pls found by a later file1 line in any case", "#EXTM3U\nhttp://a.example/m3u\nFILE1=http://a.example/1\n",
                 {S{"Fallback", "http://a.example/1"}}},
        ListCase{"pls title without file dropped", "[playlist]\nfile3=http://a.example/3\ntitle3=Three\ntitle4=Four\n",
                 {S{"Three", "http://a.example/3"}}},
        ListCase{"pls spaces around equals skipped", "[playlist]\nFile1 = http://a.example/1\nFile2=http://a.example/2\n",
                 {S{"Fallback", "http://a.example/2"}}},
        // The line is trimmed to "Title1=", which holds no value: no title, so the fallback name.
        ListCase{"pls title line emptied by trimming", "[playlist]\nFile1=http://a.example/1\nTitle1=   \n",
                 {S{"Fallback", "http://a.example/1"}}},
        ListCase{"pls negative and signed numbers", "[playlist]\nfile+5=http://a.example/5\nfile-1=http://a.example/m\n"
                                                    "file 2=http://a.example/2\nfile99999999999999999999=http://a.example/big\n",
                 {S{"Fallback", "http://a.example/m"}, S{"Fallback", "http://a.example/5"}}},
        ListCase{"pls value keeps later equals", "[playlist]\n==File1=http://a.example/?a=b\n",
                 {S{"Fallback", "http://a.example/?a=b"}}},
        ListCase{"pls file without section or file1 is m3u",
                 "File2=http://a.example/2\nhttp://a.example/bare\n", {S{"Fallback", "http://a.example/bare"}}}),
    [](const testing::TestParamInfo<ListCase>& info) {
        // GoogleTest wants letters, digits and underscores in a test name, so "carriage returns
        // only" becomes "carriage_returns_only". Two rows must not end up with the same name, or
        // they cannot both be registered.
        std::string name = info.param.name;
        // isalnum is undefined for a negative char, hence the cast to unsigned char.
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(RadioStationTest, APlsTitleOfSpacesNamesTheStationByItsHost)
{
    // parsePLS receives the lines as they are, so the three spaces reach it as a title that leaves
    // no usable name, and the host steps in. Through parseList the same line is trimmed first and
    // the station is called "Fallback".
    const auto stations = RadioStation::parsePLS({"File1=http://a.example/1", "Title1=   "}, QStringLiteral("Fallback"));
    ASSERT_EQ(stations.size(), 1);
    EXPECT_EQ(stations[0].name, "a.example");
}

TEST(RadioStationTest, AnEmptyFallbackNameGivesTheHost)
{
    const auto stations = RadioStation::parseList(QStringLiteral("http://a.example/1"), QString());
    ASSERT_EQ(stations.size(), 1);
    EXPECT_EQ(stations[0].name, "a.example");
}

TEST(StationRecordsTest, WritesAndReadsTheGoldenBytes)
{
    const QList<RadioStation> stations{{"http://a.example/1", "Jazz \"FM\"", "http://a.example/1", true},
                                       {"HTTPS://B.example/live.m3u8?id=1", "Bé", "HTTPS://B.example/live.m3u8?id=1", false}};
    // Pins the saved format byte for byte: no spaces, keys in this order, slashes written as \/,
    // quotes escaped and é left as UTF-8. A writer that changes one of these fails here although
    // its JSON would still mean the same.
    const QByteArray golden =
        "[{\"id\":\"http:\\/\\/a.example\\/1\",\"name\":\"Jazz \\\"FM\\\"\",\"url\":\"http:\\/\\/a.example\\/1\","
        "\"isFavourite\":true},{\"id\":\"HTTPS:\\/\\/B.example\\/live.m3u8?id=1\",\"name\":\"Bé\","
        "\"url\":\"HTTPS:\\/\\/B.example\\/live.m3u8?id=1\",\"isFavourite\":false}]";
    EXPECT_EQ(encodeStations(stations), golden);
    QString error;
    EXPECT_EQ(decodeStations(golden, &error), stations);
    EXPECT_EQ(encodeStations({}), QByteArray("[]"));
}

TEST(StationRecordsTest, ANameStartingWithAByteOrderMarkSurvivesTheFile)
{
    // The mark sits inside a JSON string, not at the start of the bytes, so it belongs to the name
    // and must not be stripped on reading.
    const QList<RadioStation> stations{{"http://a.example/1", QStringLiteral("\uFEFFJazz"), "http://a.example/1", false}};
    QString error;
    EXPECT_EQ(decodeStations(encodeStations(stations), &error), stations);
}

struct RecordCase {
    const char* name;
    QByteArray json;
    bool readable;
};

class StationRecordReaderTest : public testing::TestWithParam<RecordCase> {};

TEST_P(StationRecordReaderTest, ReadsOnlyCompleteRecords)
{
    QString error;
    EXPECT_EQ(decodeStations(GetParam().json, &error).has_value(), GetParam().readable) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, StationRecordReaderTest,
    testing::Values(RecordCase{"any order and unknown keys",
                               " [ {\"isFavourite\":false, \"url\":\"http://a.example/1\", \"x\":1, \"name\":\"n\", \"id\":\"i\"} ] ",
                               true},
                    RecordCase{"missing favourite", "[{\"id\":\"i\",\"name\":\"n\",\"url\":\"http://a.example/1\"}]", false},
                    RecordCase{"favourite as number",
                               "[{\"id\":\"i\",\"name\":\"n\",\"url\":\"http://a.example/1\",\"isFavourite\":0}]", false},
                    RecordCase{"null name", "[{\"id\":\"i\",\"name\":null,\"url\":\"http://a.example/1\",\"isFavourite\":true}]",
                               false},
                    RecordCase{"file address", "[{\"id\":\"i\",\"name\":\"n\",\"url\":\"file:///a\",\"isFavourite\":true}]", false},
                    RecordCase{"record not an object", "[1]", false}, RecordCase{"object root", "{}", false},
                    RecordCase{"broken", "[{", false}),
    [](const testing::TestParamInfo<RecordCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(StationListTextTest, DecodesUtf8ElseLatin1AndDropsTheByteOrderMark)
{
    EXPECT_EQ(decodeStationListText("\xEF\xBB\xBF#EXTINF:1,Caf\xC3\xA9"), QStringLiteral("#EXTINF:1,Café"));
    // A lone E9 at the end is an unfinished UTF-8 sequence, so the text is read as Latin-1, where
    // E9 is é.
    EXPECT_EQ(decodeStationListText("#EXTINF:1,Caf\xE9"), QStringLiteral("#EXTINF:1,Café"));
    // The mark goes even when the rest turns out to be Latin-1. The literal is split because a hex
    // escape takes every hex digit that follows, and C, a and f would join \xBF.
    EXPECT_EQ(decodeStationListText("\xEF\xBB\xBF" "Caf\xE9"), QStringLiteral("Café"));
}

} // namespace
} // namespace varnel
