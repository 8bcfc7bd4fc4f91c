/*
 * Collects what each connection sends until a request head is complete, then records its target
 * and writes the responder's bytes back unchanged. Everything runs on the event loop, so a test
 * must keep it turning while a client waits.
 */
#include "support/LocalHttpServer.h"

#include <QTcpSocket>

namespace varnel::test {

LocalHttpServer::LocalHttpServer(Responder respond)
    : m_respond(std::move(respond))
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_pending.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

QString LocalHttpServer::url(const QString& target) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(target);
}

QByteArray LocalHttpServer::ok(const QByteArray& body, const QByteArray& contentType)
{
    // The length tells the client where the body ends, as the connection stays open.
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size())
         + "\r\n\r\n" + body;
}

void LocalHttpServer::read(QTcpSocket* socket)
{
    // Kept per socket because a head may arrive in pieces, or several in one read.
    QByteArray& pending = m_pending[socket];
    pending += socket->readAll();
    // Requests without bodies: each ends at its blank line.
    for (qsizetype end = pending.indexOf("\r\n\r\n"); end >= 0; end = pending.indexOf("\r\n\r\n")) {
        const QByteArray head = pending.left(end);
        pending.remove(0, end + 4);
        // "GET /a?b=1 HTTP/1.1" gives "/a?b=1"; a head without a space gives an empty target.
        const QByteArray target = head.split(' ').value(1);
        m_requests.append(target);
        socket->write(m_respond(target));
    }
}

} // namespace varnel::test
