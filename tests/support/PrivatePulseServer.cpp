/*
 * Starts a pulseaudio process whose home, runtime folder and socket lie in the test's folder, and
 * waits in the constructor until the socket appears. The constructor reports no failure itself: a
 * test asks isInstalled() beforehand and isUp() afterwards, and log() can tell why a start failed.
 */
#include "support/PrivatePulseServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

namespace varnel::test {

PrivatePulseServer::PrivatePulseServer(const TempDir& dir)
    : m_socket(dir.file(QStringLiteral("pulse/native")))
{
    QDir(dir.path()).mkpath(QStringLiteral("pulse-home"));
    QDir(dir.path()).mkpath(QStringLiteral("pulse-runtime"));
    // Owner-only access, as the XDG rules ask of a runtime folder.
    QFile::setPermissions(dir.file(QStringLiteral("pulse-runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir(dir.path()).mkpath(QStringLiteral("pulse"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir.file(QStringLiteral("pulse-home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.file(QStringLiteral("pulse-runtime")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.file(QStringLiteral("pulse-home/.config")));
    // Off the session bus: two servers there would fight over the org.PulseAudio1 name.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("pulseaudio"),
                    {"--daemonize=no", "--system=false", "--exit-idle-time=-1", "-n", "--use-pid-file=false",
                     "--disable-shm=true", "--log-target=stderr", "-L", "module-null-sink sink_name=varnel_test", "-L",
                     QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(m_socket)});
    QElapsedTimer waited;
    waited.start();
    // Ends early if the process exits, and after 10 seconds at the latest.
    while (m_process.state() != QProcess::NotRunning && !QFileInfo::exists(m_socket) && waited.elapsed() < 10000)
        QTest::qWait(20);
}

bool PrivatePulseServer::isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty();
}

bool PrivatePulseServer::isUp() const
{
    // A socket file can outlast a killed server, so the process state counts too.
    return m_process.state() == QProcess::Running && QFileInfo::exists(m_socket);
}

QString PrivatePulseServer::log()
{
    // Reading empties the buffer: each call returns only the output since the last one.
    return QString::fromLocal8Bit(m_process.readAll());
}

void PrivatePulseServer::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // Waits so that the process is gone before its folder can be removed.
        m_process.waitForFinished(5000);
    }
}

} // namespace varnel::test
