// "-serve" on the real program: it prints its pairing line, and a client on loopback pairs
// with that code and reaches the JSON routes; with its port held by another program, no line
// but the reason on standard error.
#include "ProgramEnvironment.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

QByteArray fetch(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(10000))
        return {};
    socket.write(request);
    socket.waitForBytesWritten(10000);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

} // namespace

TEST(ServeSwitchTest, PrintsThePairingCodeAndPairsWithIt)
{
    varnel::test::TempDir dir;
    QProcessEnvironment environment = varnel::test::programEnvironment(dir);
    quint16 port = 0;
    {
        QTcpServer probe; // a port free a moment ago; the server takes it right after
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    environment.insert("VARNEL_TEST_SERVER_PORT", QString::number(port));
    // No session bus for the program: its keyring calls must not start a keyring daemon on the
    // bus the other tests share. The server then keeps this run's pairing in memory.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.file("no-bus"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VARNEL_EXECUTABLE), {"-serve"});
    QString code;
    QByteArray out;
    ASSERT_TRUE(varnel::test::waitFor([&] {
        out += program.readAllStandardOutput();
        const qsizetype at = out.indexOf("VARNEL-SERVER pairing code: ");
        if (at >= 0 && out.indexOf('\n', at) > at)
            code = QString::fromUtf8(out.mid(at + 28, out.indexOf('\n', at) - at - 28));
        return !code.isEmpty() || program.state() == QProcess::NotRunning;
    }, 60000));
    ASSERT_EQ(code.size(), 6) << out.toStdString();

    EXPECT_TRUE(fetch(port, "GET /api/roots HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 401 Unauthorized\r\n"));
    const QByteArray paired = fetch(port, "GET /pair?code=" + code.toUtf8() + " HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(paired.startsWith("HTTP/1.1 302 Found\r\n")) << paired.toStdString();
    const qsizetype cookieAt = paired.indexOf("Set-Cookie: ") + 12;
    const QByteArray cookie = paired.mid(cookieAt, paired.indexOf(';', cookieAt) - cookieAt);
    const QByteArray roots = fetch(port, "GET /api/roots HTTP/1.1\r\nCookie: " + cookie + "\r\n\r\n");
    EXPECT_TRUE(roots.startsWith("HTTP/1.1 200 OK\r\n")) << roots.toStdString();
    EXPECT_TRUE(roots.contains("\"roots\":[]"));

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(30000));
}

// Another program holding the port on IPv4 alone, as "python3 -m http.server" does: the
// server stays off, so no pairing line leads anyone to that program, and nothing listens on
// IPv6 either.
TEST(ServeSwitchTest, APortHeldOnIPv4GivesNoPairingLine)
{
    varnel::test::TempDir dir;
    QProcessEnvironment environment = varnel::test::programEnvironment(dir);
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    const quint16 port = holder.serverPort();
    environment.insert("VARNEL_TEST_SERVER_PORT", QString::number(port));
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.file("no-bus"));
    // Written on the turn of the event loop after the server's start.
    environment.insert("VARNEL_TEST_READY_FILE", dir.file("ready"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VARNEL_EXECUTABLE), {"-serve"});
    ASSERT_TRUE(varnel::test::waitFor(
        [&] { return QFile::exists(dir.file("ready")) || program.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();

    QTcpServer probe6; // takes the port on IPv6 only when nothing listens there
    EXPECT_TRUE(probe6.listen(QHostAddress::AnyIPv6, port) || probe6.serverError() != QAbstractSocket::AddressInUseError)
        << probe6.errorString().toStdString();

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    const QByteArray out = program.readAllStandardOutput();
    EXPECT_FALSE(out.contains("VARNEL-SERVER pairing code: ")) << out.toStdString();
    // Whoever waits at the terminal learns why no line comes.
    const QByteArray errors = program.readAllStandardError();
    EXPECT_TRUE(errors.contains("Port " + QByteArray::number(port)
                                + " is in use by another program. Quit that program, then turn the server on again.\n"))
        << errors.toStdString();
}
