#pragma once

#include "subtitles/OpenSubtitlesClientError.h"
#include "subtitles/OpenSubtitlesEndpoint.h"
#include "subtitles/OpenSubtitlesFailure.h"
#include "subtitles/SubtitleSearchResult.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <variant>

class QNetworkRequest;

namespace varnel {

class KeychainStore;
class UserDefaults;

namespace subtitles_keys {
// The user name as typed at the last successful sign-in.
inline constexpr const char* kUser = "varnelOpenSubtitlesUser";
// The sign-in consent record: a JSON object of three strings.
inline constexpr const char* kConsentRecord = "varnelOpenSubtitlesConsentRecord";
} // namespace subtitles_keys

// Either a value or the client's error.
template <class T>
class OpenSubtitlesResult {
public:
    OpenSubtitlesResult(T value) : m_value(std::move(value)) {}
    OpenSubtitlesResult(OpenSubtitlesClientError error) : m_value(std::move(error)) {}
    bool ok() const { return std::holds_alternative<T>(m_value); }
    const T& value() const { return std::get<T>(m_value); }
    const OpenSubtitlesClientError& error() const { return std::get<OpenSubtitlesClientError>(m_value); }

private:
    std::variant<T, OpenSubtitlesClientError> m_value;
};

// The program's one client of the subtitle service's REST API (v1): search, download, sign
// in and the signed-in user's remaining downloads. It keeps no state of its own beyond its
// settings; the sign-in token lives in the keyring, the user name in the settings.
//
// Main thread: every call returns at once and answers through its callback on the main
// thread, exactly once, also for failures found before sending (no key: nothing is sent).
// TLS is never relaxed; a base URL that is not https is refused before anything is sent,
// redirects are followed only to https, and answers past their size cap are aborted.
class OpenSubtitlesClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 60000;
    static constexpr qint64 kRestBodyLimit = 4 * 1024 * 1024;
    static constexpr qint64 kLinkBodyLimit = 10 * 1024 * 1024;
    static constexpr const char* kUserAgent = "Olvex Varnel v1.0";

    struct Settings {
        OpenSubtitlesEndpoint endpoint;
        // The key the build carries (BakedSecrets); none in a development build.
        std::optional<QString> builtInKey;
        // Trusted in addition to the system's authorities (tests' own certificate).
        QList<QSslCertificate> extraCaCertificates;
        KeychainStore* keychain = nullptr; // KeychainStore::shared() when null
        UserDefaults* defaults = nullptr;  // UserDefaults::shared() when null
        // Named at the end of the 403 refusal text.
        QString supportAddress;
    };

    struct Downloaded {
        QByteArray bytes;
        std::optional<qint64> remaining;
    };
    struct SignedIn {
        QString userName; // as typed
        std::optional<qint64> remaining;
    };

    template <class T>
    using Callback = std::function<void(OpenSubtitlesResult<T>)>;

    explicit OpenSubtitlesClient(Settings settings, QObject* parent = nullptr);
    ~OpenSubtitlesClient() override;

    const Settings& settings() const { return m_settings; }

    // The built-in key, else the keyring's "opensubtitles-api-key", each trimmed; none when
    // both are empty or missing.
    std::optional<QString> consumerKey() const;

    void search(const QString& query, const QString& languages, const std::optional<QString>& movieHash,
                Callback<QList<SubtitleSearchResult>> done);
    // Asks for the link, then fetches it with a plain GET (no service headers).
    void download(qint64 fileID, Callback<Downloaded> done);
    // Stores the token and the user name; a failing user-info call leaves the count none.
    void login(const QString& userName, const QString& password, Callback<SignedIn> done);
    void userInfo(Callback<std::optional<qint64>> done);

    // The user's text for an error of `operation`.
    QString message(const OpenSubtitlesClientError& error, OpenSubtitlesFailure::Operation operation) const;

    // Transfers not yet answered.
    int pendingTransfers() const { return m_pending; }

signals:
    // pendingTransfers() fell to zero.
    void idle();

private:
    struct Transfer {
        enum class Outcome { answered, unreachable, tooLarge, unsafeRedirect };
        Outcome outcome = Outcome::unreachable;
        int status = 0;
        QByteArray body;
    };

    std::variant<QNetworkRequest, OpenSubtitlesClientError> request(const QString& path,
                                                                   const QList<std::pair<QString, QString>>& query,
                                                                   bool authorised) const;
    void send(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body, qint64 limit,
              std::function<void(const Transfer&)> done);
    // The body of a 2xx answer, or the error; a 401 deletes the stored token.
    std::variant<QByteArray, OpenSubtitlesClientError> check(const Transfer& transfer);
    void fetchLink(const QString& link, std::optional<qint64> remaining, Callback<Downloaded> done);
    template <class T>
    void answerLater(const Callback<T>& done, OpenSubtitlesClientError error);

    KeychainStore& keychain() const;
    UserDefaults& defaults() const;

    Settings m_settings;
    QSslConfiguration m_ssl;
    QNetworkAccessManager m_network;
    int m_pending = 0;
};

} // namespace varnel
