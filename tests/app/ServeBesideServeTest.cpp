// A second "-serve" started beside a running one, as real processes of the program: whether
// its port is taken or it finds another, the first server's streams stay; once the first has
// ended, even by a kill -9, the next start deletes what it left behind.
#include "ProgramEnvironment.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace {

quint16 freePort()
{
    QTcpServer probe; // a port free a moment ago; the server takes it right after
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

class ServeBesideServe : public ::testing::Test {
protected:
    ServeBesideServe()
    {
        environment = varnel::test::programEnvironment(dir);
        // The servers share one temporary folder, and with it the stream folder.
        QDir().mkpath(dir.file("tmp"));
        environment.insert("TMPDIR", dir.file("tmp"));
        // No session bus: the keyring calls must not start a daemon on the bus other tests
        // share. Each server keeps its pairings in memory.
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.file("no-bus"));
        streams = dir.file("tmp/olvex-varnel-" + QString::number(::getuid()) + "/Olvex Varnel Stream");
    }

    std::unique_ptr<QProcess> serve(quint16 port)
    {
        auto program = std::make_unique<QProcess>();
        QProcessEnvironment own = environment;
        own.insert("VARNEL_TEST_SERVER_PORT", QString::number(port));
        program->setProcessEnvironment(own);
        program->start(QStringLiteral(VARNEL_EXECUTABLE), {"-serve"});
        return program;
    }
    // Waits until the program has printed `text` on standard output or standard error (all it
    // printed so far is kept in `printed`), or has ended.
    static bool waitForText(QProcess& program, const QByteArray& text, QByteArray& printed)
    {
        varnel::test::waitFor([&] {
            printed += program.readAllStandardOutput() + program.readAllStandardError();
            return printed.contains(text) || program.state() == QProcess::NotRunning;
        }, 60000);
        return printed.contains(text);
    }

    varnel::test::TempDir dir;
    QProcessEnvironment environment;
    QString streams;
};

TEST_F(ServeBesideServe, TheFirstServersStreamsStayWhileItLives)
{
    const quint16 port = freePort();
    ASSERT_NE(port, 0);
    const std::unique_ptr<QProcess> first = serve(port);
    QByteArray printed;
    ASSERT_TRUE(waitForText(*first, "VARNEL-SERVER pairing code: ", printed)) << printed.toStdString();
    // What the first server's running stream has written so far.
    const QString playlist = dir.write(QDir(dir.path()).relativeFilePath(streams + "/live/index.m3u8"), "#EXTM3U\n");

    // Same port: it can't listen, says why, and touches nothing.
    const std::unique_ptr<QProcess> samePort = serve(port);
    QByteArray refused;
    EXPECT_TRUE(waitForText(*samePort, "Port " + QByteArray::number(port) + " is in use by another program.", refused))
        << refused.toStdString();
    EXPECT_TRUE(QFile::exists(playlist));

    // Another port: it serves, beside the first, and still touches nothing of the first's.
    const std::unique_ptr<QProcess> otherPort = serve(freePort());
    QByteArray second;
    EXPECT_TRUE(waitForText(*otherPort, "VARNEL-SERVER pairing code: ", second)) << second.toStdString();
    EXPECT_TRUE(QFile::exists(playlist));

    // The first ends without a word, the others normally: the next start finds leftovers only.
    first->kill();
    for (QProcess* program : {first.get(), samePort.get(), otherPort.get()}) {
        if (program != first.get())
            program->terminate();
        EXPECT_TRUE(program->waitForFinished(30000));
    }
    EXPECT_TRUE(QFile::exists(playlist));
    const std::unique_ptr<QProcess> next = serve(freePort());
    QByteArray third;
    EXPECT_TRUE(waitForText(*next, "VARNEL-SERVER pairing code: ", third)) << third.toStdString();
    EXPECT_FALSE(QFile::exists(playlist));
    next->terminate();
    EXPECT_TRUE(next->waitForFinished(30000));
}

} // namespace
