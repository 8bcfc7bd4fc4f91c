/*
 * Drives the OpenSubtitles client over real HTTPS against the local fake server and checks both
 * sides of each exchange: what the client sent, and what result, error kind and user text it made
 * of the answer. A test sets the fake's answers by path, starts a call through await, and then
 * reads the recorded requests. The keyring and defaults of the fixture are shared with the client,
 * so tests also see which tokens and names a call stores or deletes. Answers stay set until
 * replaced, so the order of steps inside a test matters.
 */
#include "SubtitleServiceFixture.h"

namespace varnel {
namespace {

using Kind = OpenSubtitlesClientError::Kind;
using Operation = OpenSubtitlesFailure::Operation;
using Results = QList<SubtitleSearchResult>;

// The file id 42 here is the same one the download helper asks for.
const QByteArray kOneResult =
    R"({"data":[{"attributes":{"language":"en","files":[{"file_id":42,"file_name":"a.srt"}]}}]})";

// Fixes the title, language and file id, so that a test varies just the hash, the stored state and
// the server's answers.
class OpenSubtitlesClientTest : public test::SubtitleServiceFixture {
protected:
    OpenSubtitlesResult<Results> search(OpenSubtitlesClient& client, std::optional<QString> hash = std::nullopt)
    {
        return await<Results>([&](auto done) { client.search(QStringLiteral("The Movie"), QStringLiteral("en"), hash, done); });
    }
    OpenSubtitlesResult<OpenSubtitlesClient::Downloaded> download(OpenSubtitlesClient& client)
    {
        return await<OpenSubtitlesClient::Downloaded>([&](auto done) { client.download(42, done); });
    }
    // The extra text goes in unescaped before the closing brace, so it must bring its own leading
    // comma, as in ,"remaining":3.
    void answerDownloadWith(const QString& link, const QByteArray& extra = {})
    {
        m_fake.setJson(QStringLiteral("/api/v1/download"), "{\"link\":\"" + link.toUtf8() + "\"" + extra + "}");
    }
};

TEST_F(OpenSubtitlesClientTest, HeadersWithAndWithoutToken)
{
    m_fake.setJson(QStringLiteral("/api/v1/subtitles"), kOneResult);
    // The key is wrapped in spaces and a newline to show that the client trims it; a raw newline
    // would not fit in a header value.
    OpenSubtitlesClient client(settings(QStringLiteral("  ") + QString::fromLatin1(test::kTestKey) + QStringLiteral("\n")));
    ASSERT_TRUE(search(client).ok());
    // The client already exists when the token is stored, so the second search passes only if the
    // token is looked up for each request rather than once at construction.
    storeToken(QStringLiteral("tok"));
    ASSERT_TRUE(search(client).ok());

    const auto requests = m_fake.requestsFor(QStringLiteral("/api/v1/subtitles"));
    ASSERT_EQ(requests.size(), 2);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        // The built-in key is sent trimmed.
        EXPECT_EQ(request.header("api-key"), test::kTestKey);
        EXPECT_EQ(request.header("user-agent"), "Olvex Varnel v1.0");
        EXPECT_EQ(request.header("content-type"), "application/json");
    }
    // The fake records in order of arrival: index 0 is the search before the token was stored,
    // index 1 the one after it.
    EXPECT_FALSE(requests[0].hasHeader("authorization"));
    EXPECT_EQ(requests[1].header("authorization"), "Bearer tok");
}

TEST_F(OpenSubtitlesClientTest, QueryOrderWithAndWithoutHash)
{
    m_fake.setJson(QStringLiteral("/api/v1/subtitles"), R"({"data":[]})");
    OpenSubtitlesClient client(settings());
    const auto empty = await<Results>([&](auto done) {
        // The title holds "&" and "+" on purpose. An unencoded "&" would split the query into two
        // items in queryItems, and a space sent as "+" would come back as a plus.
        client.search(QStringLiteral("Fast & Furious+ 7"), QStringLiteral("en"), std::nullopt, done);
    });
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().isEmpty());
    ASSERT_TRUE(search(client, QStringLiteral("00000000000abcde")).ok());

    const auto requests = m_fake.requestsFor(QStringLiteral("/api/v1/subtitles"));
    ASSERT_EQ(requests.size(), 2);
    using Items = QList<std::pair<QString, QString>>;
    // The lists are compared in order, so this fixes the sequence of parameters as well as their
    // values. Without a hash the moviehash item is absent, not empty.
    EXPECT_EQ(requests[0].queryItems(), (Items{{"query", "Fast & Furious+ 7"}, {"languages", "en"}, {"order_by", "download_count"}}));
    EXPECT_EQ(requests[1].queryItems(), (Items{{"query", "The Movie"}, {"languages", "en"}, {"order_by", "download_count"},
                                              {"moviehash", "00000000000abcde"}}));
}

// Separates two kinds of trouble: an element without a usable file is dropped and the search still
// succeeds, while a body of the wrong overall shape fails the whole search.
TEST_F(OpenSubtitlesClientTest, SearchSkipsIncompleteElementsAndRejectsBadBodies)
{
    m_fake.setJson(QStringLiteral("/api/v1/subtitles"),
                   R"({"data":[{"id":"1"},{"attributes":{"files":[]}},{"attributes":{"files":[{"file_id":42}]}}]})");
    OpenSubtitlesClient client(settings());
    const auto answer = search(client);
    ASSERT_TRUE(answer.ok());
    // Of the three elements only the last has a file id. Its missing name, language, release,
    // count and match flag take the defaults seen here.
    EXPECT_EQ(answer.value(), (Results{{42, "subtitle.srt", "?", "", 0, false}}));

    // In turn: not JSON at all, "data" that is an object instead of an array, and a top level that
    // is an array.
    for (const QByteArray& bad : {QByteArray("<html>"), QByteArray(R"({"data":{}})"), QByteArray("[1]")}) {
        m_fake.setJson(QStringLiteral("/api/v1/subtitles"), bad);
        const auto failure = search(client);
        ASSERT_FALSE(failure.ok()) << bad.constData();
        EXPECT_EQ(failure.error().kind, Kind::badResponse);
        EXPECT_EQ(client.message(failure.error(), Operation::search), QStringLiteral("OpenSubtitles sent an unexpected response."));
    }
}

TEST_F(OpenSubtitlesClientTest, UnauthorisedDeletesTheTokenAndErrorBodiesAreCut)
{
    storeToken(QStringLiteral("stale"));
    m_fake.setJson(QStringLiteral("/api/v1/subtitles"), R"({"message":"expired"})", 401);
    OpenSubtitlesClient client(settings());
    auto answer = search(client);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), OpenSubtitlesClientError::http(401, R"({"message":"expired"})"));
    EXPECT_EQ(client.message(answer.error(), Operation::search),
              QStringLiteral("Your OpenSubtitles session has expired \u2014 sign in again."));
    // The 401 must also remove the stored token, or each later call would send the same rejected
    // one.
    EXPECT_FALSE(m_keychain.read(QString::fromLatin1(KeychainStore::kOpenSubtitlesTokenAccount)).found());

    const QByteArray longBody = QByteArray(150, 'a') + QByteArray(150, 'b');
    m_fake.setJson(QStringLiteral("/api/v1/subtitles"), longBody, 500);
    answer = search(client);
    ASSERT_FALSE(answer.ok());
    // The error keeps the first 200 of the 300 bytes, so 150 times "a" and 50 times "b". Two
    // letters make a cut at the wrong end show.
    EXPECT_EQ(answer.error(), OpenSubtitlesClientError::http(500, QString::fromLatin1(longBody.left(200))));
    // The body never reaches the user's text.
    EXPECT_EQ(client.message(answer.error(), Operation::search),
              QStringLiteral("OpenSubtitles is having trouble (HTTP 500) \u2014 try again later."));

    // A cut through a two-byte character leaves no text.
    m_fake.setJson(QStringLiteral("/api/v1/subtitles"), QByteArray(199, 'a') + "\xC3\xA9", 502);
    // The body is 199 letters plus the two bytes of "é", 201 in all. The cut at 200 leaves a lone
    // first byte, which is not valid UTF-8, so the error text is empty instead of garbled.
    answer = search(client);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), OpenSubtitlesClientError::http(502, QString()));
}

// A key of nothing but white space counts as no key. All four calls must then fail before any
// network traffic, each through its callback.
TEST_F(OpenSubtitlesClientTest, NoKeySendsNothing)
{
    OpenSubtitlesClient client(settings(QStringLiteral(" \n ")));
    EXPECT_EQ(client.consumerKey(), std::nullopt);
    // The four results have different value types but share one error type, so their errors can be
    // checked in one loop.
    for (const auto& error : {search(client).error(), download(client).error(),
                              await<OpenSubtitlesClient::SignedIn>([&](auto done) { client.login("a", "b", done); }).error(),
                              await<std::optional<qint64>>([&](auto done) { client.userInfo(done); }).error()}) {
        EXPECT_EQ(error.kind, Kind::missingKey);
        EXPECT_EQ(client.message(error, Operation::search),
                  QStringLiteral("This build has no OpenSubtitles key (development build)."));
    }
    EXPECT_TRUE(m_fake.requests().isEmpty());

    // The keyring's key stands in for a build without one.
    m_keychain.save(QStringLiteral(" kr-key\n"), QString::fromLatin1(KeychainStore::kOpenSubtitlesApiKeyAccount));
    m_fake.setJson(QStringLiteral("/api/v1/subtitles"), kOneResult);
    // The same client that had no key a moment ago now succeeds, so the keyring is consulted at
    // the time of the call. That key is trimmed as well.
    ASSERT_TRUE(search(client).ok());
    EXPECT_EQ(m_fake.requests().last().header("api-key"), "kr-key");
}

// Signing in takes two requests: the login itself, then a user info request made with the new
// token to learn the remaining downloads.
TEST_F(OpenSubtitlesClientTest, LoginStoresTokenAndUserAndSurvivesAFailingUserInfo)
{
    m_fake.setJson(QStringLiteral("/api/v1/login"), R"({"token":"fresh","user":{}})");
    m_fake.setJson(QStringLiteral("/api/v1/infos/user"), R"({"data":{"remaining_downloads":19}})");
    // An old token is present to show that login does not send it and that the new one replaces
    // it.
    storeToken(QStringLiteral("old"));
    OpenSubtitlesClient client(settings());
    auto answer = await<OpenSubtitlesClient::SignedIn>([&](auto done) { client.login(QStringLiteral("Reader"), QStringLiteral("p\"w"), done); });
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value().userName, QStringLiteral("Reader"));
    EXPECT_EQ(answer.value().remaining, 19);
    EXPECT_EQ(token(), QStringLiteral("fresh"));
    EXPECT_EQ(m_defaults.string(QString::fromLatin1(subtitles_keys::kUser)), QStringLiteral("Reader"));

    const auto login = m_fake.requestsFor(QStringLiteral("/api/v1/login")).first();
    EXPECT_EQ(login.method, "POST");
    EXPECT_FALSE(login.hasHeader("authorization"));
    // The quote in the password would break a body pasted together by hand; parsing it back proves
    // the JSON escaping.
    EXPECT_EQ(QJsonDocument::fromJson(login.body).object(),
              (QJsonObject{{"username", "Reader"}, {"password", "p\"w"}}));
    EXPECT_EQ(m_fake.requestsFor(QStringLiteral("/api/v1/infos/user")).first().header("authorization"), "Bearer fresh");

    m_fake.setJson(QStringLiteral("/api/v1/infos/user"), "oops", 500);
    answer = await<OpenSubtitlesClient::SignedIn>([&](auto done) { client.login(QStringLiteral("Reader"), QStringLiteral("pw"), done); });
    ASSERT_TRUE(answer.ok());
    // The count is an extra: when the second request fails with 500, the sign-in still succeeds
    // and just has no count.
    EXPECT_EQ(answer.value().remaining, std::nullopt);
}

TEST_F(OpenSubtitlesClientTest, LoginFailures)
{
    OpenSubtitlesClient client(settings());
    const auto login = [&] {
        return await<OpenSubtitlesClient::SignedIn>([&](auto done) { client.login(QStringLiteral("a"), QStringLiteral("b"), done); });
    };
    m_fake.setJson(QStringLiteral("/api/v1/login"), "{}", 401);
    auto answer = login();
    ASSERT_FALSE(answer.ok());
    // The same status 401 reads as an expired session for a search; the operation passed to
    // message decides.
    EXPECT_EQ(client.message(answer.error(), Operation::login), QStringLiteral("Wrong email or password."));

    m_fake.setJson(QStringLiteral("/api/v1/login"), R"({"token":7})");
    // A token must be a string, so the number 7 makes the answer unusable although the status is
    // 200.
    EXPECT_EQ(login().error().kind, Kind::badResponse);

    // A token the keyring can't keep fails the sign-in and stores no user name.
    m_fake.setJson(QStringLiteral("/api/v1/login"), R"({"token":"t"})");
    // From here on the keyring refuses, so the login answer is fine but the token can't be stored.
    m_keychain.setFailing(true);
    answer = login();
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(client.message(answer.error(), Operation::login), QStringLiteral("The system keyring isn't available."));
    EXPECT_FALSE(m_defaults.contains(QString::fromLatin1(subtitles_keys::kUser)));
}

// A download is a POST that yields a link, followed by a GET of that link. The link may point to
// another host, so the GET must carry neither the key nor the token.
TEST_F(OpenSubtitlesClientTest, DownloadFetchesTheLinkWithoutServiceHeaders)
{
    storeToken(QStringLiteral("tok"));
    answerDownloadWith(m_fake.url(QStringLiteral("/files/a.srt")), R"(,"remaining":3)");
    m_fake.setAnswer(QStringLiteral("/files/a.srt"), {200, "1\n00:00:01,000 --> 00:00:02,000\nHi\n"});
    OpenSubtitlesClient client(settings());
    auto answer = download(client);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value().bytes, "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
    EXPECT_EQ(answer.value().remaining, 3);

    const auto post = m_fake.requestsFor(QStringLiteral("/api/v1/download")).first();
    EXPECT_EQ(post.method, "POST");
    // The file id has to go out as a JSON number; the string "42" would not compare equal.
    EXPECT_EQ(QJsonDocument::fromJson(post.body).object(), (QJsonObject{{"file_id", 42}}));
    EXPECT_EQ(post.header("authorization"), "Bearer tok");
    const auto fetch = m_fake.requestsFor(QStringLiteral("/files/a.srt")).first();
    EXPECT_EQ(fetch.method, "GET");
    EXPECT_FALSE(fetch.hasHeader("api-key"));
    EXPECT_FALSE(fetch.hasHeader("authorization"));

    // No count, and a link whose status is an error: its page is the file.
    answerDownloadWith(m_fake.url(QStringLiteral("/files/gone.srt")));
    // The status of the link's own answer is not examined, so the 404 page arrives as the bytes.
    // Without "remaining" in the first answer the count is empty, not zero.
    m_fake.setAnswer(QStringLiteral("/files/gone.srt"), {404, "not here"});
    answer = download(client);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value().bytes, "not here");
    EXPECT_EQ(answer.value().remaining, std::nullopt);

    // A file cut short by a dropped connection is no file.
    answerDownloadWith(m_fake.url(QStringLiteral("/files/cut.srt")));
    // The third value is cutShort: 14 bytes are sent while 114 are announced, so the connection
    // ends before the body does.
    m_fake.setAnswer(QStringLiteral("/files/cut.srt"), {200, "1\n00:00:01,000", true});
    EXPECT_EQ(download(client).error().kind, Kind::unreachable);

    m_fake.setJson(QStringLiteral("/api/v1/download"), R"({"link":5})");
    EXPECT_EQ(download(client).error().kind, Kind::badResponse);
    // The status 406 means a used-up quota for a download; for other operations it has no special
    // text.
    m_fake.setJson(QStringLiteral("/api/v1/download"), "{}", 406);
    EXPECT_EQ(client.message(download(client).error(), Operation::download),
              QStringLiteral("Daily download quota reached \u2014 sign in for a larger quota, or try again tomorrow."));
}

TEST_F(OpenSubtitlesClientTest, UnsafeLinksAndOversizedBodiesAreBadResponses)
{
    OpenSubtitlesClient client(settings());
    // A plain-http link is never fetched.
    answerDownloadWith(QStringLiteral("http://127.0.0.1:%1/files/a.srt").arg(m_fake.port()));
    // The kind matters more than the empty request list. The fake speaks TLS and could not have
    // read a plain request anyway, but trying the link would have given unreachable.
    EXPECT_EQ(download(client).error().kind, Kind::badResponse);
    EXPECT_TRUE(m_fake.requestsFor(QStringLiteral("/files/a.srt")).isEmpty());

    answerDownloadWith(m_fake.url(QStringLiteral("/files/huge.srt")));
    // The body of 11 MiB arrives whole and with status 200, so its size is the one reason left for
    // the failure.
    m_fake.setAnswer(QStringLiteral("/files/huge.srt"), {200, QByteArray(11 * 1024 * 1024, 'x')});
    EXPECT_EQ(download(client).error().kind, Kind::badResponse);

    // Leading spaces are legal in JSON, so this body would parse as an empty result list if size
    // did not stop it.
    m_fake.setJson(QStringLiteral("/api/v1/subtitles"), QByteArray(5 * 1024 * 1024, ' ') + R"({"data":[]})");
    EXPECT_EQ(search(client).error().kind, Kind::badResponse);
}

// Both cases must fail before a request is sent: the first in the TLS handshake, the second
// because the base address is not https.
TEST_F(OpenSubtitlesClientTest, UntrustedCertificateOrPlainHttpBaseIsUnreachable)
{
    test::FakeOpenSubtitles impostor(test::untrustedCertificate());
    impostor.setJson(QStringLiteral("/api/v1/subtitles"), kOneResult);
    OpenSubtitlesClient::Settings s = settings();
    s.endpoint.restBase = impostor.restBase();
    OpenSubtitlesClient client(s);
    const auto answer = search(client);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind, Kind::unreachable);
    EXPECT_EQ(client.message(answer.error(), Operation::search), QStringLiteral("OpenSubtitles could not be reached."));
    // The handshake comes before any HTTP, so neither key nor query reached this server.
    EXPECT_TRUE(impostor.requests().isEmpty());

    // Port and server are those of the trusted fake; only the scheme differs from a working base.
    s.endpoint.restBase = QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(m_fake.port()));
    OpenSubtitlesClient plain(s);
    EXPECT_EQ(search(plain).error().kind, Kind::unreachable);
    EXPECT_TRUE(m_fake.requests().isEmpty());
}

// Success and the count are separate: the call can succeed with an empty optional inside.
TEST_F(OpenSubtitlesClientTest, UserInfo)
{
    OpenSubtitlesClient client(settings());
    m_fake.setJson(QStringLiteral("/api/v1/infos/user"), R"({"data":{"remaining_downloads":2}})");
    auto answer = await<std::optional<qint64>>([&](auto done) { client.userInfo(done); });
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value(), 2);
    // A count sent as the string "2" is not converted; it becomes no count, without an error.
    m_fake.setJson(QStringLiteral("/api/v1/infos/user"), R"({"data":{"remaining_downloads":"2"}})");
    answer = await<std::optional<qint64>>([&](auto done) { client.userInfo(done); });
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value(), std::nullopt);
    // Without the enclosing "data" object the answer has the wrong shape, which is an error rather
    // than a missing count.
    m_fake.setJson(QStringLiteral("/api/v1/infos/user"), R"({"remaining_downloads":2})");
    EXPECT_EQ(await<std::optional<qint64>>([&](auto done) { client.userInfo(done); }).error().kind, Kind::badResponse);
}

} // namespace
} // namespace varnel
