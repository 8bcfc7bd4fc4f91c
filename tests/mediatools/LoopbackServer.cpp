/*
 * Answers a loopback connection once its request headers are complete, then closes it. Request
 * bytes gather on the socket, the path picks the stored response, and the body goes out at once or
 * in timed pieces.
 */
#include "LoopbackServer.h"

#include <QTcpSocket>
#include <QTimer>

namespace varnel::test {

LoopbackServer::LoopbackServer()
{
    // Port 0 lets the system pick a free port, which url() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl LoopbackServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void LoopbackServer::serve(QTcpSocket* socket)
{
    // A request may arrive over several readyRead signals, so the earlier bytes are kept on the
    // socket.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
        return;
    // Set before writing, so bytes that arrive later get no second answer and don't raise the
    // count.
    socket->setProperty("answered", true);
    ++m_requests;
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
    const Response response = m_routes.value(path, Response{404, "not found"});

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\nConnection: close\r\n"
                      "Content-Type: application/octet-stream\r\n";
    // With no length sent, only the close tells the client where the body ends.
    if (response.announceLength)
        head += "Content-Length: " + QByteArray::number(response.announcedLength.value_or(response.body.size())) + "\r\n";
    head += "\r\n";
    socket->write(head);
    if (response.chunkDelayMs <= 0) {
        socket->write(response.body);
        socket->disconnectFromHost();
        return;
    }
    // Four pieces, the next one after the delay each time.
    const qsizetype piece = (response.body.size() + 3) / 4;
    // Rounding up sends 10 bytes as 3, 3, 3 and 1. A very short body leaves the last piece empty,
    // but it still closes the connection.
    for (int i = 0; i < 4; ++i) {
        QTimer::singleShot(i * response.chunkDelayMs, socket, [socket, i, part = response.body.mid(i * piece, piece)] {
            socket->write(part);
            if (i == 3)
                socket->disconnectFromHost();
        });
    }
}

} // namespace varnel::test
