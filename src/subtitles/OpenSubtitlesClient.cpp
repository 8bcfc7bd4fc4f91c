/*
 * Talks to the OpenSubtitles REST service: searching, downloading a subtitle, signing in and
 * asking for the user's remaining downloads. request() builds a call from the settings and the
 * keychain, send() runs it and sorts its end into a Transfer, and check() turns that into a body
 * or an error for the parsers. Download and login chain a second transfer onto the first. The
 * bearer token is shared through the keychain: login() saves it, request() reads it afresh and
 * check() removes it on a 401. m_pending counts unanswered work, and idle is emitted when it falls
 * to zero.
 */
#include "subtitles/OpenSubtitlesClient.h"

#include "platform/KeychainStore.h"
#include "platform/UserDefaults.h"
#include "subtitles/OpenSubtitlesResponses.h"
#include "subtitles/OpenSubtitlesSessionState.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

#include <memory>

namespace varnel {

namespace {

// Counted in bytes, not characters: 199 ASCII letters followed by a two-byte letter are cut inside
// that letter, and the text then comes out empty.
constexpr qsizetype kErrorBodyBytes = 200;

bool isHttps(const QUrl& url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// At most the first 200 bytes as UTF-8; empty when the cut (or the body) is not valid UTF-8.
QString errorBodyText(const QByteArray& body)
{
    // Stateless makes an unfinished sequence at the end count as an error; a stateful decoder
    // would hold it back, waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body.left(kErrorBodyBytes));
    return decoder.hasError() ? QString() : text;
}

} // namespace

OpenSubtitlesClient::OpenSubtitlesClient(Settings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_ssl(QSslConfiguration::defaultConfiguration())
{
    // Added to the default authorities, not put in their place. The configuration takes effect
    // through the requests, each of which is given m_ssl.
    if (!m_settings.extraCaCertificates.isEmpty())
        m_ssl.addCaCertificates(m_settings.extraCaCertificates);
    // Only https → https redirects: every address this client starts from is https.
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

// QObject drops its connections only in its base destructor, after m_network and the other members
// are gone, so they are cut here by hand. The callbacks of unfinished transfers are then not run.
OpenSubtitlesClient::~OpenSubtitlesClient()
{
    // Replies die with the network manager; none may call back into a client being destroyed.
    for (QNetworkReply* reply : m_network.findChildren<QNetworkReply*>())
        reply->disconnect(this);
}

KeychainStore& OpenSubtitlesClient::keychain() const
{
    return m_settings.keychain ? *m_settings.keychain : KeychainStore::shared();
}

UserDefaults& OpenSubtitlesClient::defaults() const
{
    return m_settings.defaults ? *m_settings.defaults : UserDefaults::shared();
}

// The built-in key wins over the one in the keychain. Both are normalized first, and one that ends
// up empty counts as absent, so an empty built-in key falls through to the stored one.
std::optional<QString> OpenSubtitlesClient::consumerKey() const
{
    if (m_settings.builtInKey) {
        const QString key = OpenSubtitlesKeyEntry::normalized(*m_settings.builtInKey);
        if (!key.isEmpty())
            return key;
    }
    const KeychainRead stored = keychain().read(QString::fromLatin1(KeychainStore::kOpenSubtitlesApiKeyAccount));
    if (stored.found()) {
        const QString key = OpenSubtitlesKeyEntry::normalized(stored.value);
        if (!key.isEmpty())
            return key;
    }
    return std::nullopt;
}

// Builds a request without sending anything; a missing key is reported before an unsuitable
// address. The path must come without a leading slash, as the base path is made to end in one.
std::variant<QNetworkRequest, OpenSubtitlesClientError>
OpenSubtitlesClient::request(const QString& path, const QList<std::pair<QString, QString>>& query, bool authorised) const
{
    const std::optional<QString> key = consumerKey();
    if (!key)
        return OpenSubtitlesClientError::of(OpenSubtitlesClientError::Kind::missingKey);
    if (!isHttps(m_settings.endpoint.restBase))
        return OpenSubtitlesClientError::of(OpenSubtitlesClientError::Kind::unreachable);

    QUrl url = m_settings.endpoint.restBase;
    QString basePath = url.path();
    // A base path of "/api/v1" and the path "subtitles" give "/api/v1/subtitles"; without the
    // added slash they would run together as "/api/v1subtitles".
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    url.setPath(basePath + path);
    if (!query.isEmpty()) {
        // Every value is percent-encoded beyond the unreserved characters, so a "+" or "&" in
        // a title reaches the service as typed.
        QStringList items;
        for (const auto& [name, value] : query)
            items.append(QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value)));
        // The items are already encoded, so "a+b" stands here as "a%2Bb". Decoded mode would
        // encode the percent sign again, as "%252B".
        url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    }

    QNetworkRequest request(url);
    // Qt aborts a transfer that makes no progress for this long. The resulting error lies below
    // 200, so send() treats it as a transport failure.
    request.setTransferTimeout(kTimeoutMs);
    request.setSslConfiguration(m_ssl);
    request.setRawHeader("Api-Key", key->toUtf8());
    request.setRawHeader("User-Agent", kUserAgent);
    request.setRawHeader("Content-Type", "application/json");
    if (authorised) {
        // A token that can't be read counts as none: the request goes out anonymously.
        const KeychainRead token = keychain().read(QString::fromLatin1(KeychainStore::kOpenSubtitlesTokenAccount));
        if (token.found())
            request.setRawHeader("Authorization", "Bearer " + token.value.toUtf8());
    }
    return request;
}

// Runs one transfer and calls done once when it finishes, whatever the outcome. Only "POST" sends
// the body; any other verb becomes a GET. The client must outlive the call to done, since the
// pending count is touched after it.
void OpenSubtitlesClient::send(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body,
                               qint64 limit, std::function<void(const Transfer&)> done)
{
    QNetworkReply* reply = verb == "POST" ? m_network.post(request, body) : m_network.get(request);
    ++m_pending;
    // Shared by both lambdas, which run after this function has returned.
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, limit, tooLarge](qint64 received, qint64 total) {
        // A body of exactly the limit passes. The announced total can stop a transfer early; when
        // the length is unknown it is -1 and only the received bytes count.
        if (!*tooLarge && (received > limit || total > limit)) {
            *tooLarge = true;
            // abort() emits finished, so the flag has to be set before it for the handler below to
            // see why the transfer ended.
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, tooLarge, done = std::move(done)] {
        // Deferred, because the reply is still emitting the signal that runs this handler.
        reply->deleteLater();
        Transfer transfer;
        // Invalid when no HTTP answer arrived. An HTTP error still counts as answered: a 404 gives
        // a content error above 200 and keeps its status and body, while a connection lost after a
        // 200 is a transport failure.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        // Errors below 200 (network and proxy) and protocol breakdowns end a transfer whatever
        // status came before them: a body cut short is never taken for the whole.
        const bool transportFailed = (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
            || (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure);
        // The size limit and the redirects are tested first, because their errors also lie below
        // 200 and would otherwise pass for an unreachable service.
        if (*tooLarge) {
            transfer.outcome = Transfer::Outcome::tooLarge;
        } else if (error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError) {
            transfer.outcome = Transfer::Outcome::unsafeRedirect;
        } else if (!transportFailed && status.isValid()) {
            transfer.outcome = Transfer::Outcome::answered;
            transfer.status = status.toInt();
            transfer.body = reply->readAll();
        }
        // Runs before the count drops, so a follow-up request keeps the client busy: in a download
        // the count goes from 1 to 2 when the link is requested, back to 1, and reaches 0 with
        // idle once the link is done.
        done(transfer);
        if (--m_pending == 0)
            emit idle();
    });
}

// Accepts any 2xx status and turns the rest into errors. It also changes state: see the 401 below.
std::variant<QByteArray, OpenSubtitlesClientError> OpenSubtitlesClient::check(const Transfer& transfer)
{
    using Kind = OpenSubtitlesClientError::Kind;
    switch (transfer.outcome) {
    case Transfer::Outcome::unreachable:
        return OpenSubtitlesClientError::of(Kind::unreachable);
    case Transfer::Outcome::tooLarge:
    case Transfer::Outcome::unsafeRedirect:
        return OpenSubtitlesClientError::of(Kind::badResponse);
    case Transfer::Outcome::answered:
        break;
    }
    if (transfer.status >= 200 && transfer.status <= 299)
        return transfer.body;
    // Removing the token lets later requests go out anonymously instead of repeating a refused
    // one.
    if (transfer.status == 401)
        keychain().remove(QString::fromLatin1(KeychainStore::kOpenSubtitlesTokenAccount));
    return OpenSubtitlesClientError::http(transfer.status, errorBodyText(transfer.body));
}

// Reports an error found before anything was sent. Queuing it means the callback runs after the
// calling method has returned, just as with a real transfer, and the pending count covers the
// wait.
template <class T>
void OpenSubtitlesClient::answerLater(const Callback<T>& done, OpenSubtitlesClientError error)
{
    ++m_pending;
    QMetaObject::invokeMethod(
        this,
        [this, done, error] {
            done(error);
            if (--m_pending == 0)
                emit idle();
        },
        Qt::QueuedConnection);
}

void OpenSubtitlesClient::search(const QString& query, const QString& languages,
                                 const std::optional<QString>& movieHash, Callback<QList<SubtitleSearchResult>> done)
{
    QList<std::pair<QString, QString>> items{{QStringLiteral("query"), query},
                                             {QStringLiteral("languages"), languages},
                                             {QStringLiteral("order_by"), QStringLiteral("download_count")}};
    // Without a hash the parameter is left out altogether, not sent empty.
    if (movieHash)
        items.append({QStringLiteral("moviehash"), *movieHash});
    auto prepared = request(QStringLiteral("subtitles"), items, true);
    if (auto* error = std::get_if<OpenSubtitlesClientError>(&prepared))
        return answerLater(done, *error);
    send(std::get<QNetworkRequest>(prepared), "GET", {}, kRestBodyLimit, [this, done](const Transfer& transfer) {
        auto checked = check(transfer);
        if (auto* error = std::get_if<OpenSubtitlesClientError>(&checked))
            return done(*error);
        // An unreadable answer is an error, whereas a parsed list without entries goes on as a
        // success.
        auto results = OpenSubtitlesResponses::parseSearch(std::get<QByteArray>(checked));
        if (!results)
            return done(OpenSubtitlesClientError::of(OpenSubtitlesClientError::Kind::badResponse));
        done(std::move(*results));
    });
}

// Works in two steps: the file id is posted to obtain a link, then the link is fetched. The
// remaining count comes with the first answer and is carried along to the result.
void OpenSubtitlesClient::download(qint64 fileID, Callback<Downloaded> done)
{
    auto prepared = request(QStringLiteral("download"), {}, true);
    if (auto* error = std::get_if<OpenSubtitlesClientError>(&prepared))
        return answerLater(done, *error);
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("file_id"), fileID}}).toJson(QJsonDocument::Compact);
    send(std::get<QNetworkRequest>(prepared), "POST", body, kRestBodyLimit, [this, done](const Transfer& transfer) {
        auto checked = check(transfer);
        if (auto* error = std::get_if<OpenSubtitlesClientError>(&checked))
            return done(*error);
        const auto link = OpenSubtitlesResponses::parseDownload(std::get<QByteArray>(checked));
        if (!link)
            return done(OpenSubtitlesClientError::of(OpenSubtitlesClientError::Kind::badResponse));
        fetchLink(link->link, link->remaining, done);
    });
}

void OpenSubtitlesClient::fetchLink(const QString& link, std::optional<qint64> remaining, Callback<Downloaded> done)
{
    const QUrl url(link);
    // The subtitle is fetched only over TLS, like everything else of the service.
    if (!isHttps(url))
        return done(OpenSubtitlesClientError::of(OpenSubtitlesClientError::Kind::badResponse));
    // Built apart from request(), so neither the key nor the token is sent to the link's address.
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    request.setSslConfiguration(m_ssl);
    // check() is not used here, so a 401 from the link leaves the stored token in place.
    send(request, "GET", {}, kLinkBodyLimit, [remaining, done](const Transfer& transfer) {
        switch (transfer.outcome) {
        case Transfer::Outcome::unreachable:
            return done(OpenSubtitlesClientError::of(OpenSubtitlesClientError::Kind::unreachable));
        case Transfer::Outcome::tooLarge:
        case Transfer::Outcome::unsafeRedirect:
            return done(OpenSubtitlesClientError::of(OpenSubtitlesClientError::Kind::badResponse));
        case Transfer::Outcome::answered:
            // The link's status is not examined: whatever body arrives is the file.
            return done(Downloaded{transfer.body, remaining});
        }
    });
}

// Signs in, stores the token and the user name, then asks for the remaining downloads. The name is
// written only once the token has been saved, so a failed login leaves the earlier name.
void OpenSubtitlesClient::login(const QString& userName, const QString& password, Callback<SignedIn> done)
{
    // Not authorised: a token left from an earlier login is not sent along.
    auto prepared = request(QStringLiteral("login"), {}, false);
    if (auto* error = std::get_if<OpenSubtitlesClientError>(&prepared))
        return answerLater(done, *error);
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("username"), userName},
                                                      {QStringLiteral("password"), password}})
                                .toJson(QJsonDocument::Compact);
    send(std::get<QNetworkRequest>(prepared), "POST", body, kRestBodyLimit,
         [this, userName, done](const Transfer& transfer) {
             auto checked = check(transfer);
             if (auto* error = std::get_if<OpenSubtitlesClientError>(&checked))
                 return done(*error);
             const std::optional<QString> token = OpenSubtitlesResponses::parseLogin(std::get<QByteArray>(checked));
             if (!token)
                 return done(OpenSubtitlesClientError::of(OpenSubtitlesClientError::Kind::badResponse));
             // A token the keyring can't keep would be lost with this window: fail instead.
             if (!keychain().save(*token, QString::fromLatin1(KeychainStore::kOpenSubtitlesTokenAccount)))
                 return done(OpenSubtitlesClientError::of(OpenSubtitlesClientError::Kind::keyringUnavailable));
             defaults().setString(QString::fromLatin1(subtitles_keys::kUser), userName);
             // Needs the token saved above, which request() reads back from the keychain. If this
             // step fails the login still succeeds, with the remaining count unknown.
             userInfo([userName, done](const OpenSubtitlesResult<std::optional<qint64>>& info) {
                 done(SignedIn{userName, info.ok() ? info.value() : std::nullopt});
             });
         });
}

void OpenSubtitlesClient::userInfo(Callback<std::optional<qint64>> done)
{
    auto prepared = request(QStringLiteral("infos/user"), {}, true);
    if (auto* error = std::get_if<OpenSubtitlesClientError>(&prepared))
        return answerLater(done, *error);
    send(std::get<QNetworkRequest>(prepared), "GET", {}, kRestBodyLimit, [this, done](const Transfer& transfer) {
        auto checked = check(transfer);
        if (auto* error = std::get_if<OpenSubtitlesClientError>(&checked))
            return done(*error);
        // Two optionals are nested here: an empty outer one means the answer could not be parsed,
        // while an empty inner one is passed on as a success without a count.
        const auto remaining = OpenSubtitlesResponses::parseUserInfo(std::get<QByteArray>(checked));
        if (!remaining)
            return done(OpenSubtitlesClientError::of(OpenSubtitlesClientError::Kind::badResponse));
        done(*remaining);
    });
}

// HTTP errors are worded from the status together with the operation; the other kinds carry their
// own description.
QString OpenSubtitlesClient::message(const OpenSubtitlesClientError& error, OpenSubtitlesFailure::Operation operation) const
{
    if (error.kind == OpenSubtitlesClientError::Kind::http)
        return OpenSubtitlesFailure::message(error.status, operation, m_settings.supportAddress);
    return error.description();
}

} // namespace varnel
