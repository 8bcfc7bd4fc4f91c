/*
 * Runs an HTTPS server on the loopback address inside the test process and plays back answers
 * chosen per path. Each accepted socket goes through serve, which collects bytes until one whole
 * request is there, records it, and then either answers it or parks it if its path is held.
 * release answers the parked requests of a path later. Everything runs on the event loop, so a
 * test must let the loop spin between setting an answer and looking at the recorded requests.
 */
#include "FakeOpenSubtitles.h"

#include "support/TempDir.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrlQuery>

namespace varnel::test {

namespace {

// Runs openssl and reads back the two files it wrote. Any failure gives a default TestCertificate,
// whose isValid is false.
TestCertificate makeCertificate()
{
    static TempDir folder;
    static int serial = 0;
    // The serial keeps a second certificate from overwriting the first: cert1, then cert2, in the
    // same folder.
    const QString stem = folder.file(QStringLiteral("cert%1").arg(++serial));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), stem + QStringLiteral(".key"), QStringLiteral("-out"),
                   stem + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:127.0.0.1")});
    // waitForFinished is also false when openssl could not be started, so a machine without the
    // command ends here too.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return TestCertificate();
    QFile certificate(stem + QStringLiteral(".pem"));
    QFile key(stem + QStringLiteral(".key"));
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return TestCertificate();
    TestCertificate made;
    made.certificate = QSslCertificate(certificate.readAll(), QSsl::Pem);
    // The algorithm named here must match the "ec" key asked for above, or the key reads as null.
    made.key = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem);
    return made;
}

} // namespace

const TestCertificate& trustedCertificate()
{
    static const TestCertificate certificate = makeCertificate();
    return certificate;
}

const TestCertificate& untrustedCertificate()
{
    // A separate run of openssl gives a new key under the same address, so a client can refuse
    // this certificate for lack of trust but not for a wrong host name.
    static const TestCertificate certificate = makeCertificate();
    return certificate;
}

// Stored names are lower-cased and the comparison is exact, so pass a lower-case name. The first
// match wins; a missing header and an empty one look alike here, which is why hasHeader exists.
QByteArray FakeOpenSubtitles::Request::header(const QByteArray& lowerName) const
{
    for (const auto& [name, value] : headers) {
        if (name == lowerName)
            return value;
    }
    return {};
}

bool FakeOpenSubtitles::Request::hasHeader(const QByteArray& lowerName) const
{
    for (const auto& entry : headers) {
        if (entry.first == lowerName)
            return true;
    }
    return false;
}

QList<std::pair<QString, QString>> FakeOpenSubtitles::Request::queryItems() const
{
    QList<std::pair<QString, QString>> items;
    // Splitting comes before decoding, so an encoded %26 stays inside its value. A plus sign is
    // kept as a plus, not turned into a space.
    for (const QByteArray& part : rawQuery.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype equals = part.indexOf('=');
        items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(part.left(equals))),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(part.mid(equals + 1)))});
    }
    return items;
}

FakeOpenSubtitles::FakeOpenSubtitles(const TestCertificate& certificate)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate.certificate);
    configuration.setPrivateKey(certificate.key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients show no certificate
    m_server.setSslConfiguration(configuration);
    m_server.setHandshakeTimeout(30000);
    // The loop empties the queue, so connections that became ready together are served by one
    // signal.
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(static_cast<QSslSocket*>(socket));
    });
    // Port 0 lets the system pick a free port, which port() reports afterwards.
    m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl FakeOpenSubtitles::restBase() const
{
    return QUrl(url(QStringLiteral("/api/v1")));
}

QString FakeOpenSubtitles::url(const QString& path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path);
}

QList<FakeOpenSubtitles::Request> FakeOpenSubtitles::requestsFor(const QString& path) const
{
    QList<Request> matching;
    for (const Request& request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

void FakeOpenSubtitles::serve(QSslSocket* socket)
{
    socket->setParent(this);
    auto buffer = std::make_shared<QByteArray>();
    // Runs again from the start of the buffer whenever bytes arrive; the half-built Request is
    // dropped until the whole one is there.
    const auto readRequest = [this, socket, buffer] {
        *buffer += socket->readAll();
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> start = lines.first().trimmed().split(' ');
        if (start.size() < 2)
            return socket->abort();
        request.method = start[0];
        const QByteArray target = start[1];
        const qsizetype question = target.indexOf('?');
        request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(question < 0 ? target : target.left(question)));
        if (question >= 0)
            request.rawQuery = target.mid(question + 1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name == "content-length")
                contentLength = value.toLongLong();
        }
        // The 4 is the blank line's "\r\n\r\n". With headEnd 100 and a content length of 20,
        // parsing waits for 124 bytes.
        if (buffer->size() < headEnd + 4 + contentLength)
            return;
        request.body = buffer->mid(headEnd + 4, contentLength);
        // One request per connection: later bytes must not record the same request again.
        disconnect(socket, &QSslSocket::readyRead, this, nullptr);
        m_requests.append(request);
        // A held request is already recorded, so a test can inspect it while it waits.
        if (m_held.contains(request.path)) {
            m_waiting.append({request.path, socket});
            return;
        }
        answer(socket, m_answers.value(request.path, Answer{404, {}}));
    };
    connect(socket, &QSslSocket::readyRead, this, readRequest);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes may have arrived before readyRead was connected, and no new signal would announce
    // them.
    readRequest();
}

void FakeOpenSubtitles::answer(QSslSocket* socket, const Answer& answer)
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Fake\r\n"
        + "Content-Type: application/json\r\nContent-Length: "
        + QByteArray::number(answer.body.size() + (answer.cutShort ? 100 : 0))
        + "\r\nConnection: close\r\n\r\n" + answer.body;
    socket->write(response);
    // The close waits until the written bytes have gone out.
    socket->disconnectFromHost();
}

void FakeOpenSubtitles::release(const QString& path)
{
    m_held.remove(path);
    // The list is emptied first and requests for other paths are put back in their old order.
    // Answers are looked up now, so one set during the hold counts; a socket that has since been
    // destroyed is skipped.
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto& [waitingPath, socket] : waiting) {
        if (waitingPath != path)
            m_waiting.append({waitingPath, socket});
        else if (socket)
            answer(socket, m_answers.value(path, Answer{404, {}}));
    }
}

} // namespace varnel::test
