#include "shell/SingleInstance.h"

#include "platform/AppPaths.h"
#include "shell/SingleInstanceMessage.h"

#include <QDir>
#include <QLocalSocket>
#include <QTimer>

namespace varnel {

namespace {

constexpr const char* kSocketName = "olvex-varnel.socket";
constexpr int kClientIdleMs = 5000;

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance()
{
    m_server.close();
}

QString SingleInstance::defaultSocketPath()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = AppPaths::privateTemp();
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QLatin1String(kSocketName));
}

bool SingleInstance::isPlainFileLaunch(const QStringList& arguments)
{
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        if (arguments[index].startsWith(u'-'))
            return false;
    }
    return true;
}

bool SingleInstance::handOff(const QStringList& paths, int timeoutMs) const
{
    if (m_socketPath.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(SingleInstanceMessage::encode(paths));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
        answer += socket.readAll();
    }
    return answer.startsWith("ok\n");
}

bool SingleInstance::listen()
{
    if (m_socketPath.isEmpty())
        return false;
    // Someone answering there is a running instance. Listening with restricted access binds
    // elsewhere and renames over the path, so it would not fail by itself: ask first.
    QLocalSocket probe;
    probe.connectToServer(m_socketPath);
    if (probe.waitForConnected(1000))
        return false;
    QLocalServer::removeServer(m_socketPath); // a stale socket of an instance that crashed
    return m_server.listen(m_socketPath);
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        m_pending.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
        // A peer that connects and says nothing is not kept.
        QTimer::singleShot(kClientIdleMs, socket, [socket] { socket->abort(); });
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    auto pending = m_pending.find(socket);
    if (pending == m_pending.end())
        return;
    *pending += socket->readAll();
    const SingleInstanceMessage::Reading reading = SingleInstanceMessage::read(*pending);
    if (reading.state == SingleInstanceMessage::Reading::State::Incomplete)
        return;
    m_pending.erase(pending);
    if (reading.state == SingleInstanceMessage::Reading::State::Invalid) {
        socket->abort();
        return;
    }
    socket->write("ok\n");
    socket->disconnectFromServer();
    emit filesReceived(reading.paths);
}

} // namespace varnel
