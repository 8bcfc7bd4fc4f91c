#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QUrl>

class QSslSocket;

namespace varnel::test {

// A self-signed certificate for 127.0.0.1 made by the openssl command, once per process.
struct TestCertificate {
    QSslCertificate certificate{QByteArray()};
    QSslKey key{};
    bool isValid() const { return !certificate.isNull() && !key.isNull(); }
};
// The certificate the tests' clients trust, and another one nobody trusts.
const TestCertificate& trustedCertificate();
const TestCertificate& untrustedCertificate();

// The subtitle service's stand-in: an HTTPS server on 127.0.0.1 with the same REST shapes. It
// records every request it reads and answers each path with what the test set (404 with an
// empty body otherwise), one request per connection. Main thread.
class FakeOpenSubtitles : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QString path;       // percent-decoded
        QByteArray rawQuery; // as sent, without "?"
        QList<std::pair<QByteArray, QByteArray>> headers; // names lower-cased, in order
        QByteArray body;

        QByteArray header(const QByteArray& lowerName) const;
        bool hasHeader(const QByteArray& lowerName) const;
        // The query's names and decoded values in order.
        QList<std::pair<QString, QString>> queryItems() const;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        // Announces more bytes than it sends, then closes the connection.
        bool cutShort = false;
    };

    explicit FakeOpenSubtitles(const TestCertificate& certificate = trustedCertificate());

    quint16 port() const { return m_server.serverPort(); }
    // https://127.0.0.1:<port>/api/v1
    QUrl restBase() const;
    // https://127.0.0.1:<port><path>
    QString url(const QString& path) const;

    void setAnswer(const QString& path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    void setJson(const QString& path, const QByteArray& json, int status = 200) { setAnswer(path, {status, json}); }
    // Requests for `path` wait unanswered until release(path).
    void hold(const QString& path) { m_held.insert(path); }
    void release(const QString& path);
    int heldCount() const { return int(m_waiting.size()); }

    const QList<Request>& requests() const { return m_requests; }
    QList<Request> requestsFor(const QString& path) const;

private:
    void serve(QSslSocket* socket);
    void answer(QSslSocket* socket, const Answer& answer);

    QSslServer m_server;
    QHash<QString, Answer> m_answers;
    QSet<QString> m_held;
    QList<std::pair<QString, QPointer<QSslSocket>>> m_waiting;
    QList<Request> m_requests;
};

} // namespace varnel::test
