/*
 * Provides a local update feed for tests: a small HTTP server with a settable reply, and a builder
 * for a feed with one release. A new connection goes to serve(), which gathers bytes until the
 * request head is complete, counts it, replies and closes. Everything runs on Qt signals, so the
 * thread's event loop must run before a request is answered.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace varnel::test {

// A one-route HTTP server on 127.0.0.1 (a free port) that answers every request with the
// status and body set, and counts the requests. Main thread.
class FeedServer : public QObject {
public:
    FeedServer()
    {
        // Port 0 lets the system pick a free port, which url() reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    QUrl url(const QString& path = QStringLiteral("/appcast.xml")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    // The reply is read when a request completes, so a change applies from the next answer on.
    void respond(int status, QByteArray body)
    {
        m_status = status;
        m_body = std::move(body);
    }
    int requestCount() const { return m_requests; }

private:
    void serve(QTcpSocket* socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            m_pending[socket] += socket->readAll();
            // TCP may deliver the head in pieces; the blank line marks its end, and until then the
            // bytes wait in m_pending.
            if (!m_pending[socket].contains("\r\n\r\n"))
                return;
            m_pending.remove(socket);
            ++m_requests;
            const QByteArray head = "HTTP/1.1 " + QByteArray::number(m_status) + " X\r\nContent-Type: application/rss+xml\r\n"
                "Content-Length: " + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n";
            socket->write(head + m_body);
            // Closes only after the queued bytes are written, so a large body isn't cut off.
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    int m_status = 200;
    QByteArray m_body;
    int m_requests = 0;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

// An appcast announcing one release.
inline QByteArray appcastWith(const QString& version, const QString& shortVersion, const QString& link)
{
    // The three-argument arg() fills all places in one pass, so a "%" sequence inside a value
    // isn't replaced again.
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Olvex Varnel Media Player</title>
    <link>https://example.invalid/channel</link>
    <item>
      <title>Version %2</title>
      <link>%3</link>
      <sparkle:version>%1</sparkle:version>
      <sparkle:shortVersionString>%2</sparkle:shortVersionString>
    </item>
  </channel>
</rss>)")
        .arg(version, shortVersion, link)
        .toUtf8();
}

} // namespace varnel::test
