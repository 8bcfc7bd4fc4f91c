#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

namespace varnel::test {

// An HTTP server on 127.0.0.1 for tests: answers each request (several per connection) with
// the bytes `respond` makes of its target (path and query), written at once.
class LocalHttpServer : public QObject {
public:
    using Responder = std::function<QByteArray(const QByteArray& target)>;

    explicit LocalHttpServer(Responder respond);
    // "http://127.0.0.1:<port>" + target.
    QString url(const QString& target) const;
    // Every target asked for, in order.
    const QList<QByteArray>& requests() const { return m_requests; }

    // A complete "200 OK" answer with `body`.
    static QByteArray ok(const QByteArray& body, const QByteArray& contentType);

private:
    void read(QTcpSocket* socket);

    QTcpServer m_server;
    Responder m_respond;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QList<QByteArray> m_requests;
};

} // namespace varnel::test
