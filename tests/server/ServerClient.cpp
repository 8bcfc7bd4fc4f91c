/*
 * A small blocking HTTP client for tests, built on a raw socket so that a request can be malformed
 * or cut into pieces. get() builds one request and hands it to exchange(), which sends it,
 * collects bytes until the connection closes, and only then splits them into status, headers and
 * body.
 */
#include "ServerClient.h"

#include "support/TestTools.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <sys/socket.h>

namespace varnel::test {

QString ServerAnswer::header(const QString& name) const
{
    // The lookup is case-sensitive, so the name must be spelled as the server sent it.
    const auto found = headers.find(name);
    return found == headers.end() ? QString() : found->second;
}

ServerAnswer exchange(quint16 port, const QList<QByteArray>& pieces, bool endSending)
{
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // A refused connection ends in UnconnectedState, so waiting for either state avoids sitting
    // out the wait.
    waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState || socket.state() == QAbstractSocket::UnconnectedState; });
    for (const QByteArray& piece : pieces) {
        socket.write(piece);
        waitFor([&] { return socket.bytesToWrite() == 0; });
        // Let the server see this piece on its own before the next arrives.
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }
    if (endSending) {
        // shutdown() works beneath Qt's write buffer, so buffered bytes must go out first.
        socket.flush();
        ::shutdown(int(socket.socketDescriptor()), SHUT_WR);
    }
    waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
    received += socket.readAll();

    ServerAnswer answer;
    answer.raw = received;
    answer.answered = !received.isEmpty();
    const qsizetype end = received.indexOf("\r\n\r\n");
    // Without a complete header block the status stays 0, but raw and answered are already set.
    if (end < 0)
        return answer;
    const QList<QByteArray> lines = received.left(end).split('\n');
    // "HTTP/1.1 404 Not Found" gives 404; a line without a second word gives 0.
    answer.status = lines.first().split(' ').value(1).toInt();
    for (qsizetype at = 1; at < lines.size(); ++at) {
        const QByteArray line = lines[at].trimmed();
        const qsizetype colon = line.indexOf(": ");
        if (colon > 0)
            answer.headers[QString::fromUtf8(line.left(colon))] = QString::fromUtf8(line.mid(colon + 2));
    }
    answer.body = received.mid(end + 4);
    return answer;
}

ServerAnswer get(quint16 port, const QString& target, const QString& cookie, const QByteArray& extraHeaders)
{
    QByteArray request = "GET " + target.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!cookie.isEmpty())
        request += "Cookie: " + cookie.toUtf8() + "\r\n";
    // Extra headers must each end in "\r\n", because the "\r\n" added here is the blank line that
    // closes the block.
    request += extraHeaders + "\r\n";
    return exchange(port, {request});
}

} // namespace varnel::test
