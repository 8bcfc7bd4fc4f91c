/*
 * Turns request text into HTTPRequest objects and compares their parts with expected values, then
 * checks the head bytes and reason phrases HTTPResponse produces. No server or socket takes part.
 * The parsing tests start from raw text, while the cookie and range tables put a single header on
 * an empty request, so those readers are checked apart from the parser. Parsing, reading a range
 * and building a head all report a refusal as an empty optional.
 */
#include "server/HTTPRequest.h"
#include "server/HTTPResponse.h"

#include <gtest/gtest.h>

#include <limits>

namespace varnel {
namespace {

using Map = std::map<QString, QString>;

// A failed parse is reported with its text and then replaced by an empty request, so the caller's
// comparisons still run instead of reading an empty optional.
HTTPRequest parsed(const char* text)
{
    const std::optional<HTTPRequest> request = HTTPRequest::parse(QString::fromUtf8(text));
    EXPECT_TRUE(request.has_value()) << text;
    return request.value_or(HTTPRequest{});
}

TEST(HTTPRequestParse, RefusesWhatIsNoRequest)
{
    // Three groups are refused: a request line without a target, percent signs not followed by two
    // hex digits (%zz, %4), and raw characters that need escaping, such as quotes, angle brackets,
    // DEL or é. An escape that is well formed but not UTF-8, like %ff, is accepted, as the next
    // test shows.
    for (const char* text : {"", "GET", "GET\r\nHost: x\r\n\r\n", "   ", "GET /a\"c", "GET /a%zz HTTP/1.1",
                             "GET /a%4 HTTP/1.1", "GET /<b> HTTP/1.1", "GET /a\x7f HTTP/1.1", "GET /é HTTP/1.1"})
        EXPECT_FALSE(HTTPRequest::parse(QString::fromUtf8(text)).has_value()) << text;
}

TEST(HTTPRequestParse, ReadsRequestLinePathAndQuery)
{
    struct Case {
        const char* text;
        const char* method;
        const char* path;
        Map query;
    };
    const Case cases[] = {
        {"get  /a%20b?x=1+2&x=3  HTTP/1.1\r\n\r\n", "GET", "/a b", {{"x", "3"}}},
        {"GET /x?name=a+b%2Bc HTTP/1.1", "GET", "/x", {{"name", "a b+c"}}},
        {"GET /api/list?pa%74h=/m HTTP/1.1", "GET", "/api/list", {{"pa%74h", "/m"}}},
        {"GET /?token HTTP/1.1", "GET", "/", {{"token", ""}}},
        {"GET /x?v=%ff%fe HTTP/1.1", "GET", "/x", {{"v", "%ff%fe"}}},         // not UTF-8: kept encoded
        {"GET /x?v=a+%ff HTTP/1.1", "GET", "/x", {{"v", "a%20%ff"}}},          // after the '+' swap
        {"GET http://192.168.1.4:8787/api/roots HTTP/1.1", "GET", "/api/roots", {}},
        {"GET http://[fe80::1]:8787/api/roots?a=1 HTTP/1.1", "GET", "/api/roots", {{"a", "1"}}},
        {"GET http://host HTTP/1.1", "GET", "", {}},
        {"GET /a+b HTTP/1.1", "GET", "/a+b", {}},
        {"GET /caf%C3%A9.mp3#frag HTTP/1.1", "GET", "/café.mp3", {}},
        {"GET /%ff.mp3 HTTP/1.1", "GET", "/%ff.mp3", {}},                     // not UTF-8: left as written
        {"POST /x extra words here", "POST", "/x", {}},
        {"GET\t/x /y", "GET\t/X", "/y", {}},                                    // a tab is no separator
    };
    for (const Case& c : cases) {
        const HTTPRequest request = parsed(c.text);
        EXPECT_EQ(request.method, QString::fromUtf8(c.method)) << c.text;
        EXPECT_EQ(request.path, QString::fromUtf8(c.path)) << c.text;
        EXPECT_EQ(request.query, c.query) << c.text;
    }
}

TEST(HTTPRequestParse, ReadsHeaderLinesUpToTheFirstEmptyLine)
{
    // Names are put in lower case, so the second cookie line replaces the first. A line is dropped
    // when nothing follows its colon (X-Empty), but one blank there is enough to store an empty
    // value (X-Blank). Leading colons are skipped and the value starts after the next one, giving
    // name = v:w. The blank before the colon stays in "host ", and a line of blanks does not end
    // the headers; only an empty one does.
    const HTTPRequest request = parsed("GET / HTTP/1.1\r\n"
                                       "Cookie: a=1\r\n"
                                       "COOKIE: b=2\r\n"
                                       "X-Empty:\r\n"
                                       "X-Blank: \r\n"
                                       "no colon here\r\n"
                                       "::Name: v:w\r\n"
                                       "Host : x\r\n"
                                       "   \r\n"
                                       "After-Blanks:\t kept \t\r\n"
                                       "\r\n"
                                       "Body: never\r\n");
    const Map expected{{"cookie", "b=2"},   {"x-blank", ""},       {"name", "v:w"},
                       {"host ", "x"},      {"after-blanks", "kept"}};
    EXPECT_EQ(request.headers, expected);
}

TEST(HTTPRequestParse, BareLineFeedsMakeOneLongRequestLine)
{
    // Lines end at CR LF only. With bare line feeds the cookie and range text is part of the
    // request line, after the path, so neither may show up as a header.
    const HTTPRequest request = parsed("GET /a HTTP/1.1\nCookie: varnel_token=x\nRange: bytes=0-1\n\n");
    EXPECT_EQ(request.path, "/a");
    EXPECT_TRUE(request.headers.empty());
    EXPECT_TRUE(request.cookies().empty());
    EXPECT_FALSE(request.byteRange(100).has_value());
}

TEST(HTTPRequestCookies, SplitsTrimsAndSkips)
{
    struct Case {
        const char* header;
        Map cookies;
    };
    // Empty pieces are dropped before trimming, which separates similar looking cases: "=z" and
    // "d=" vanish, while " =z" gives an empty name and "a= " an empty value. The split is at the
    // first equals sign, so c=x=y holds x=y. Names keep their case, and the last duplicate wins.
    const Case cases[] = {
        {"a=1; b = 2 ;c=x=y;=z;d=", {{"a", "1"}, {"b", "2"}, {"c", "x=y"}}},
        {" =z", {{"", "z"}}},
        {"a= ", {{"a", ""}}},
        {"a=1;a=2", {{"a", "2"}}},
        {"Token=A; token=b", {{"Token", "A"}, {"token", "b"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        HTTPRequest request;
        // The key is in lower case because that is how parse() stores header names.
        request.headers["cookie"] = QString::fromUtf8(c.header);
        EXPECT_EQ(request.cookies(), c.cookies) << c.header;
    }
    EXPECT_TRUE(HTTPRequest{}.cookies().empty());
}

TEST(HTTPRequestByteRange, ReadsOneRangeInsideTheFile)
{
    using Range = HTTPRequest::ByteRange;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    struct Case {
        const char* header;
        qint64 size;
        std::optional<Range> range;
    };
    // Both ends are inclusive, and an end past the file is cut to the last byte: 900-5000 of 1000
    // gives 900 to 999. A suffix counts back from the end, so -200 starts at 1000 - 200 = 800. An
    // end that is missing or no number means the last byte, which is why 0-99,200-299 yields the
    // whole file. An unreadable start, a start at or past the size, an end before the start, a
    // zero suffix and an empty file give no range. The kMax rows check that the arithmetic does
    // not overflow.
    const Case cases[] = {
        {"bytes=0-499", 1000, Range{0, 499}},
        {"bytes=500-", 1000, Range{500, 999}},
        {"bytes=500", 1000, Range{500, 999}},
        {"bytes=900-5000", 1000, Range{900, 999}},
        {"bytes=-200", 1000, Range{800, 999}},
        {"bytes=-5000", 1000, Range{0, 999}},
        {"bytes=1000-", 1000, std::nullopt},
        {"bytes=5-4", 1000, std::nullopt},
        {"bytes=-0", 1000, std::nullopt},
        {"bytes=-", 1000, std::nullopt},
        {"bytes=+5-9", 1000, Range{5, 9}},
        {"bytes=5-x", 1000, Range{5, 999}},
        {"bytes=0-99,200-299", 1000, Range{0, 999}},
        {"bytes= 5-9", 1000, std::nullopt},
        {"Bytes=0-1", 1000, std::nullopt},
        {"bytes=0-1", 0, std::nullopt},
        {"bytes=-1", 0, std::nullopt},
        {"bytes=0-0", 1, Range{0, 0}},
        {"bytes=99999999999999999999-", 1000, std::nullopt},
        {"bytes=0-99999999999999999999", 1000, Range{0, 999}},
        {"bytes=-9223372036854775807", kMax, Range{0, kMax - 1}},
        {"bytes=9223372036854775806-", kMax, Range{kMax - 1, kMax - 1}},
    };
    for (const Case& c : cases) {
        HTTPRequest request;
        request.headers["range"] = QString::fromUtf8(c.header);
        EXPECT_EQ(request.byteRange(c.size), c.range) << c.header << " of " << c.size;
    }
    EXPECT_FALSE(HTTPRequest{}.byteRange(1000).has_value());
}

TEST(HTTPResponseHead, WritesFixedLinesThenSortedExtras)
{
    // The extras are passed in reverse order to show that the writer sorts them.
    const std::optional<QByteArray> head = HTTPResponse::head(
        206, "application/octet-stream", 100, {{"Content-Range", "bytes 0-99/1000"}, {"Accept-Ranges", "bytes"}});
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(*head, "HTTP/1.1 206 Partial Content\r\n"
                     "Content-Type: application/octet-stream\r\n"
                     "Content-Length: 100\r\n"
                     "Connection: close\r\n"
                     "Cache-Control: no-store\r\n"
                     "X-Content-Type-Options: nosniff\r\n"
                     "Accept-Ranges: bytes\r\n"
                     "Content-Range: bytes 0-99/1000\r\n"
                     "\r\n");
    // Upper case sorts before lower case; the fixed lines stay first whatever the names.
    const QByteArray mixed = *HTTPResponse::head(302, "text/html", 0, {{"a-late", "1"}, {"Location", "/"}, {"Set-Cookie", "c"}});
    EXPECT_LT(mixed.indexOf("Location"), mixed.indexOf("Set-Cookie"));
    EXPECT_LT(mixed.indexOf("Set-Cookie"), mixed.indexOf("a-late"));
    // nosniff ends the last fixed line, so this places the extras after all of those. It also
    // catches a missing Location, whose index of -1 would pass the first comparison.
    EXPECT_LT(mixed.indexOf("nosniff"), mixed.indexOf("Location"));
    EXPECT_TRUE(HTTPResponse::head(200, "", 0)->contains("Content-Type: \r\n"));
}

TEST(HTTPResponseHead, RefusesLineBreaksInsideHeadLines)
{
    // A line break in a value, a name or the content type would end its line early and turn the
    // rest into a header of its own, so no head is returned at all.
    EXPECT_FALSE(HTTPResponse::head(302, "text/html", 0, {{"Location", "/\r\nSet-Cookie: x=1"}}).has_value());
    EXPECT_FALSE(HTTPResponse::head(302, "text/html", 0, {{"X\n", "1"}}).has_value());
    EXPECT_FALSE(HTTPResponse::head(200, "text/html\r\nX: 1", 0).has_value());
    EXPECT_TRUE(HTTPResponse::internalErrorHead().startsWith("HTTP/1.1 500 Internal Server Error\r\n"));
}

TEST(HTTPResponseReason, NamesTheStatusesTheServerUses)
{
    // The last two entries are codes without a phrase of their own; they fall back to "OK".
    const std::pair<int, const char*> cases[] = {{200, "OK"},           {206, "Partial Content"},
                                                 {302, "Found"},        {400, "Bad Request"},
                                                 {401, "Unauthorized"}, {403, "Forbidden"},
                                                 {404, "Not Found"},    {416, "Range Not Satisfiable"},
                                                 {500, "Internal Server Error"}, {503, "Service Unavailable"},
                                                 {405, "Method Not Allowed"}, {418, "OK"}, {0, "OK"}};
    for (const auto& [status, phrase] : cases)
        EXPECT_EQ(HTTPResponse::reasonPhrase(status), QString::fromUtf8(phrase)) << status;
}

} // namespace
} // namespace varnel
