/*
 * Checks the subtitle code that needs no network: session states, user texts, search text, the
 * movie hash, response parsing, result order, file names and the rendered key source. Most tests
 * are tables of inputs and expected results, so a change of rule shows up as one named row. The
 * hash tests write real files into temporary folders, and one of them recomputes the sum on its
 * own. The last test reads a header the build tool generated, so it also fails to compile if that
 * output is not valid C++.
 */
#include "subtitles/BakedSecretsRenderer.h"
#include "subtitles/OpenSubtitlesFailure.h"
#include "subtitles/OpenSubtitlesHash.h"
#include "subtitles/OpenSubtitlesQuery.h"
#include "subtitles/OpenSubtitlesResponses.h"
#include "subtitles/OpenSubtitlesSessionState.h"
#include "subtitles/SubtitleFileWriter.h"
#include "subtitles/SubtitleSearchController.h"

#include "support/TempDir.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

// The build tool's rendering of tests/subtitles/fixtures/consumer-key, kept apart from the
// program's own BakedSecrets.
namespace fixture {
#include "FixtureBakedSecrets.h"
}

namespace varnel {
namespace {

using State = OpenSubtitlesSessionState;
using Event = OpenSubtitlesSessionState::Event;
using Operation = OpenSubtitlesFailure::Operation;

// Applies each of five events to each of five states, so the events that must be ignored are
// covered as well as those that change something.
TEST(OpenSubtitlesSessionStateTest, TransitionTable)
{
    const std::optional<qint64> none;
    const State states[] = {State::noKey(), State::signedOut(), State::signingIn(), State::signedIn("reader", 5),
                            State::failed("x")};
    // The quota event carries no count. That makes its effect visible: a signed-in reader with 5
    // left keeps the name and loses the number.
    const Event events[] = {Event::signInStarted(), Event::signInSucceeded("new", 3), Event::signInFailed("r"),
                            Event::quotaUpdated(none), Event::signedOut()};
    // Rows: states above; columns: events above.
    const State expected[5][5] = {
        {State::noKey(), State::noKey(), State::noKey(), State::noKey(), State::noKey()},
        {State::signingIn(), State::signedOut(), State::signedOut(), State::signedOut(), State::signedOut()},
        {State::signingIn(), State::signedIn("new", 3), State::failed("r"), State::signingIn(), State::signedOut()},
        {State::signedIn("reader", 5), State::signedIn("reader", 5), State::signedIn("reader", 5),
         State::signedIn("reader", none), State::signedOut()},
        {State::signingIn(), State::failed("x"), State::failed("x"), State::failed("x"), State::signedOut()},
    };
    // Row and column follow the order of the two arrays above, so a new state or event needs its
    // place in the table and both bounds raised. Examples: no key stays no key whatever happens,
    // and a late success after signing out (row 1, column 1) does not sign the user in.
    for (int s = 0; s < 5; ++s) {
        for (int e = 0; e < 5; ++e)
            EXPECT_EQ(states[s].applying(events[e]), expected[s][e]) << "state " << s << ", event " << e;
    }
}

TEST(OpenSubtitlesSessionStateTest, StatusTextInitialAndQuestions)
{
    // An unknown count leaves the second half out, whereas a count of 0 is shown. Only 1 takes the
    // singular.
    EXPECT_EQ(State::signedIn("reader", std::nullopt).statusText(), QStringLiteral("Signed in as reader"));
    EXPECT_EQ(State::signedIn("reader", 1).statusText(), QStringLiteral("Signed in as reader \u00B7 1 download left today"));
    EXPECT_EQ(State::signedIn("reader", 20).statusText(), QStringLiteral("Signed in as reader \u00B7 20 downloads left today"));
    EXPECT_EQ(State::signedIn("reader", 0).statusText(), QStringLiteral("Signed in as reader \u00B7 0 downloads left today"));
    EXPECT_EQ(State::signedOut().statusText(), std::nullopt);
    EXPECT_EQ(State::failed("x").statusText(), std::nullopt);

    // The missing key wins over a remembered user name. An empty name counts the same as none, and
    // a remembered one starts signed in with the count still unknown.
    EXPECT_EQ(State::initial(false, QStringLiteral("reader")), State::noKey());
    EXPECT_EQ(State::initial(true, QString()), State::signedOut());
    EXPECT_EQ(State::initial(true, std::nullopt), State::signedOut());
    EXPECT_EQ(State::initial(true, QStringLiteral("reader")), State::signedIn("reader", std::nullopt));

    EXPECT_FALSE(State::noKey().hasKey());
    EXPECT_TRUE(State::signingIn().hasKey());
    // A failed sign-in may be tried again, but not one that is still running or has already
    // succeeded.
    EXPECT_TRUE(State::failed("x").canSignIn());
    EXPECT_TRUE(State::signedOut().canSignIn());
    EXPECT_FALSE(State::signingIn().canSignIn());
    EXPECT_FALSE(State::signedIn("a", 1).canSignIn());
    EXPECT_TRUE(State::signedIn("a", std::nullopt).isSignedIn());

    EXPECT_EQ(OpenSubtitlesKeyEntry::normalized(QStringLiteral(" abc\n")), QStringLiteral("abc"));
    // Trimming touches the ends only; a space inside the key stays.
    EXPECT_EQ(OpenSubtitlesKeyEntry::normalized(QStringLiteral("a b")), QStringLiteral("a b"));
}

// The text depends on the status and, for some statuses, on the operation. 401 means a wrong
// password at login but an expired session elsewhere, and 404 and 406 have their own text just for
// downloads.
TEST(OpenSubtitlesFailureTest, MessageByStatusAndOperation)
{
    const QString support = QStringLiteral("help@example.org");
    const QString refusal = QStringLiteral("OpenSubtitles refused Varnel's access (HTTP 403) \u2014 try again later; if "
                                           "it keeps happening, contact help@example.org.");
    const QString expired = QStringLiteral("Your OpenSubtitles session has expired \u2014 sign in again.");
    const QString tooMany = QStringLiteral("Too many requests \u2014 wait a moment and try again.");
    // The rows 499, 500, 503 and 600 mark the edges of the server trouble range: 499 and 600 fall
    // back to the plain error text.
    const struct {
        int status;
        Operation operation;
        QString text;
    } cases[] = {
        {429, Operation::login, tooMany},
        {403, Operation::login, refusal},
        {401, Operation::login, QStringLiteral("Wrong email or password.")},
        {403, Operation::search, refusal},
        {403, Operation::download, refusal},
        {401, Operation::search, expired},
        {401, Operation::download, expired},
        {429, Operation::download, tooMany},
        {406, Operation::download,
         QStringLiteral("Daily download quota reached \u2014 sign in for a larger quota, or try again tomorrow.")},
        {404, Operation::download, QStringLiteral("OpenSubtitles has no file for that subtitle.")},
        {429, Operation::search, tooMany},
        {406, Operation::search, QStringLiteral("OpenSubtitles error 406.")},
        {404, Operation::login, QStringLiteral("OpenSubtitles error 404.")},
        {503, Operation::download, QStringLiteral("OpenSubtitles is having trouble (HTTP 503) \u2014 try again later.")},
        {500, Operation::login, QStringLiteral("OpenSubtitles is having trouble (HTTP 500) \u2014 try again later.")},
        {499, Operation::login, QStringLiteral("OpenSubtitles error 499.")},
        {600, Operation::search, QStringLiteral("OpenSubtitles error 600.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenSubtitlesFailure::message(c.status, c.operation, support), c.text) << c.status;
}

// The extension goes, dots, underscores and hyphens become single spaces, and the text ends before
// the first noise word. In the first case it stops at 1080p, so the year stays and GROUP goes too.
TEST(OpenSubtitlesQueryTest, SearchText)
{
    // Two rows guard against an empty search: "1080p" is itself noise and "___" is all separators,
    // yet both keep their text. In "[1080p]" the brackets keep the word from matching.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"The.Movie.2019.1080p.BluRay.x264-GROUP.mkv", "The Movie 2019"},
        {"my_home-video.mp4", "my home video"},
        {"1080p.mkv", "1080p"},
        {"Show.S01E02.WEB-DL.mkv", "Show S01E02"},
        {"Movie", "Movie"},
        {"___.mp4", "___"},
        {"Film [1080p].mkv", "Film [1080p]"},
        {"Film.HEVC.mkv", "Film"},
        {"a  b..c.avi", "a b c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenSubtitlesQuery::searchText(QString::fromUtf8(c.name)), QString::fromUtf8(c.text)) << c.name;
    // Pins the size of the list, so adding or removing a noise word has to be done here too.
    EXPECT_EQ(OpenSubtitlesQuery::noiseWords().size(), 30);
}

// The hash is the file size plus the 64-bit little-endian words of the head and of the tail,
// printed as 16 hex digits. In a file shorter than a block both cover the same bytes, so its words
// count twice: 8 bytes holding the value 1 give 8 + 1 + 1 = 10, or 0a.
TEST(OpenSubtitlesHashTest, SmallFilesAndWordSum)
{
    const test::TempDir dir;
    EXPECT_EQ(OpenSubtitlesHash::movieHash(dir.write("empty", {})).hash, QStringLiteral("0000000000000000"));
    EXPECT_EQ(OpenSubtitlesHash::movieHash(dir.write("one", QByteArray("\x01\0\0\0\0\0\0\0", 8))).hash,
              QStringLiteral("000000000000000a"));
    // 01 02 03 read little-endian is 0x030201; it counts in head and tail: 3 + 2 × 0x030201.
    EXPECT_EQ(OpenSubtitlesHash::movieHash(dir.write("three", QByteArray("\x01\x02\x03", 3))).hash,
              QStringLiteral("0000000000060405"));
    // A file that can't be read gives no hash and a reason, unlike the empty file, which has a
    // valid hash of zeros.
    const OpenSubtitlesHash::Outcome missing = OpenSubtitlesHash::movieHash(dir.file("missing.mkv"));
    EXPECT_FALSE(missing.hash);
    EXPECT_FALSE(missing.error.isEmpty());

    EXPECT_EQ(OpenSubtitlesHash::wordSum({}), 0u);
    // Two all-ones words wrap modulo 2^64.
    EXPECT_EQ(OpenSubtitlesHash::wordSum(QByteArray(16, '\xff')), 0xFFFFFFFFFFFFFFFEull);
}

// Recomputes the hash apart from the program's code. The 72 KiB between the two blocks must not
// enter the sum.
TEST(OpenSubtitlesHashTest, LargeFileReadsOnlyHeadAndTail)
{
    // 200 KiB of a byte pattern: head and tail are the first and the last 64 KiB.
    QByteArray bytes(200 * 1024, '\0');
    // The i / 977 part makes head and tail differ. The tail starts at 139264, a multiple of 256,
    // so i * 131 alone would repeat the head there and reading the head twice would pass. With it,
    // the first tail byte is 142 where the first head byte is 0.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + i / 977) & 0xFF);
    quint64 expected = quint64(bytes.size());
    const auto sumWords = [&bytes](qsizetype from) {
        quint64 sum = 0;
        for (qsizetype word = 0; word < 65536 / 8; ++word) {
            quint64 value = 0;
            // Going from byte 7 down to byte 0 leaves byte 0 lowest, which reads the word as
            // little-endian on any machine.
            for (int b = 7; b >= 0; --b)
                value = (value << 8) | quint8(bytes[from + word * 8 + b]);
            sum += value;
        }
        return sum;
    };
    // The addition wraps modulo 2^64 just as the hash does, since quint64 is unsigned.
    expected += sumWords(0) + sumWords(bytes.size() - 65536);
    const test::TempDir dir;
    const std::optional<QString> hash = OpenSubtitlesHash::movieHash(dir.write("big.mkv", bytes)).hash;
    ASSERT_TRUE(hash);
    EXPECT_EQ(hash->toULongLong(nullptr, 16), expected);
    // Checks the zero padding, which the numeric comparison above would not notice.
    EXPECT_EQ(hash->size(), 16);
}

// Of the seven elements just the fifth and sixth survive. The others lack attributes, have no
// file, have a string for files, have a fractional file id, or are not objects.
TEST(OpenSubtitlesResponsesTest, SearchResults)
{
    const QByteArray body = R"({"data":[
        {"id":"1"},
        {"attributes":{"files":[]}},
        {"attributes":{"files":"x"}},
        {"attributes":{"files":[{"file_id":1.5}]}},
        {"attributes":{"language":"en","release":"Rel","download_count":7,"moviehash_match":true,
                       "files":[{"file_id":42,"file_name":"a.srt"},{"file_id":43}]}},
        {"attributes":{"language":5,"release":null,"download_count":"9","moviehash_match":"yes","files":[{"file_id":8}]}},
        3
    ]})";
    const auto results = OpenSubtitlesResponses::parseSearch(body);
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 2);
    // Where an element lists several files the first is taken: 42, not 43.
    EXPECT_EQ(results->at(0), (SubtitleSearchResult{42, "a.srt", "en", "Rel", 7, true}));
    // Every optional field of the wrong type takes its default.
    EXPECT_EQ(results->at(1), (SubtitleSearchResult{8, "subtitle.srt", "?", "", 0, false}));

    // An empty list is a valid answer with no hits; the bodies below give no list at all, so
    // callers can tell the two apart.
    EXPECT_EQ(OpenSubtitlesResponses::parseSearch(R"({"data":[]})"), QList<SubtitleSearchResult>{});
    for (const char* bad : {"", "[]", "{}", R"({"data":{}})", R"({"data":"x"})", "{\"data\":[", "null"})
        EXPECT_FALSE(OpenSubtitlesResponses::parseSearch(bad)) << bad;
}

TEST(OpenSubtitlesResponsesTest, DownloadLoginAndUserInfo)
{
    const auto link = OpenSubtitlesResponses::parseDownload(R"({"link":"https://x.test/f.srt","remaining":4})");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->link, QStringLiteral("https://x.test/f.srt"));
    EXPECT_EQ(link->remaining, 4);
    // A fractional count is dropped without spoiling the link, but a missing or unusable link
    // rejects the whole answer.
    EXPECT_EQ(OpenSubtitlesResponses::parseDownload(R"({"link":"https://x.test/f","remaining":4.5})")->remaining,
              std::nullopt);
    for (const char* bad : {R"({"link":3})", R"({"remaining":4})", R"({"link":"not a url"})", R"(["link"])"})
        EXPECT_FALSE(OpenSubtitlesResponses::parseDownload(bad)) << bad;

    EXPECT_EQ(OpenSubtitlesResponses::parseLogin(R"({"token":"t0k"})"), QStringLiteral("t0k"));
    EXPECT_FALSE(OpenSubtitlesResponses::parseLogin(R"({"token":12})"));

    // Two optionals are nested: the outer one says whether the body had the right shape, the inner
    // one whether it held a count.
    EXPECT_EQ(OpenSubtitlesResponses::parseUserInfo(R"({"data":{"remaining_downloads":17}})"),
              std::optional<std::optional<qint64>>(17));
    // make_optional wraps an empty count in a filled outer value, so this expects a parsed body
    // without a count, not a failed parse.
    EXPECT_EQ(OpenSubtitlesResponses::parseUserInfo(R"({"data":{}})"),
              std::make_optional(std::optional<qint64>()));
    EXPECT_FALSE(OpenSubtitlesResponses::parseUserInfo(R"({"data":[]})"));
}

// Hash matches come first, whatever their downloads: 4 with 5 downloads precedes 3 with 50. Inside
// each group more downloads come first, and the equal entries 1 and 6 keep the order they came in.
TEST(SubtitleSearchSortTest, HashMatchesFirstThenDownloadsStable)
{
    const auto hit = [](qint64 id, qint64 downloads, bool match) {
        return SubtitleSearchResult{id, {}, {}, {}, downloads, match};
    };
    const QList<SubtitleSearchResult> sorted = SubtitleSearchController::sortedResults(
        {hit(1, 10, false), hit(2, 10, true), hit(3, 50, false), hit(4, 5, true), hit(5, 30, true), hit(6, 10, false)});
    QList<qint64> ids;
    for (const SubtitleSearchResult& result : sorted)
        ids.append(result.id);
    EXPECT_EQ(ids, (QList<qint64>{5, 2, 4, 3, 1, 6}));
}

TEST(SubtitleFileWriterTest, NamesAndLanguages)
{
    // The folder is dropped and only the last extension is cut, so the dot in "a.b" survives.
    EXPECT_EQ(SubtitleFileWriter::fileName(QStringLiteral("/v/a.b.mkv"), QStringLiteral("en")), QStringLiteral("a.b.en.srt"));
    EXPECT_EQ(SubtitleFileWriter::fileName(QStringLiteral("/v/Movie"), QStringLiteral("fr")), QStringLiteral("Movie.fr.srt"));
    // The language becomes part of a file name. A short tag with one short suffix after "-" or "_"
    // passes unchanged, case included; anything with slashes, dots, an empty suffix or too many
    // letters gives way to the fallback "de".
    for (const char* good : {"en", "pob", "pt-BR", "zh_CN", "sr-Latn"})
        EXPECT_EQ(SubtitleFileWriter::fileLanguage(QString::fromLatin1(good), QStringLiteral("de")), QString::fromLatin1(good));
    for (const char* bad : {"../../x", "?", "", "english", "e", "en/..", "en-", "en-toolongtag"})
        EXPECT_EQ(SubtitleFileWriter::fileLanguage(QString::fromLatin1(bad), QStringLiteral("de")), QStringLiteral("de")) << bad;
}

// No key and an empty key must render the same source, so an empty key file can't turn into a key
// of length zero.
TEST(BakedSecretsRendererTest, AbsentKeyAndQuoting)
{
    const QString absent = BakedSecretsRenderer::render(std::nullopt);
    EXPECT_EQ(absent, BakedSecretsRenderer::render(QString()));
    EXPECT_TRUE(absent.contains(QStringLiteral("openSubtitlesConsumerKey = std::nullopt;")));
    // The first three lines of the output must be comment lines.
    EXPECT_EQ(absent.split(QLatin1Char('\n')).mid(0, 3).filter(QRegularExpression(QStringLiteral("^// "))).size(), 3);

    // Control characters become three-digit octal escapes. A hex escape would swallow a following
    // digit, while \033 ends after three, so the "1" behind it stays a character of its own. The
    // input splits its literal for the same reason.
    EXPECT_EQ(BakedSecretsRenderer::quoted(QStringLiteral("a\"b\\c\td\x1B" "1\x7F")),
              QStringLiteral("\"a\\\"b\\\\c\\011d\\0331\\177\""));
    EXPECT_EQ(BakedSecretsRenderer::quoted(QStringLiteral("\u00E9")), QStringLiteral("\"\u00E9\""));
}

TEST(BakedSecretsRendererTest, BuildToolRendersACompilableKey)
{
    // constexpr makes the compiler itself evaluate the generated constant, so it must be a literal
    // and not something computed at start-up.
    constexpr std::optional<std::string_view> key = fixture::BakedSecrets::openSubtitlesConsumerKey;
    ASSERT_TRUE(key.has_value());
    // The value mixes a quote, a backslash, a tab and a two-byte character, so one comparison
    // covers the escaping from the key file through to the compiled constant.
    EXPECT_EQ(*key, std::string_view("ab\"c\\d\t\xC3\xA9Z9"));
}

} // namespace
} // namespace varnel
