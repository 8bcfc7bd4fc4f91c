#include "shell/SingleInstance.h"

#include "platform/AppPaths.h"
#include "shell/SingleInstanceMessage.h"

#include <QDir>
#include <QLocalSocket>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace varnel {

namespace {

constexpr const char* kSocketName = "olvex-varnel.socket";
constexpr int kClientIdleMs = 5000;
constexpr int kAnswerTimeoutMs = 3000;
// Between attempts to reach an instance that holds the lock but isn't listening yet.
constexpr int kRetryPauseMs = 100;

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
    // The clients go first and quietly: their `disconnected` would otherwise reach this
    // object while its members are being destroyed.
    for (QLocalSocket* socket : m_server.findChildren<QLocalSocket*>()) {
        socket->disconnect(this);
        delete socket;
    }
    m_pending.clear();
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
    // Every running instance holds the lock, so with it in hand a socket file here is a stale
    // one of an instance that crashed. (Listening with restricted access binds elsewhere and
    // renames over the path: without the lock it would not fail by itself.)
    if (!m_lock.tryAcquire(m_socketPath + QStringLiteral(".lock")))
        return false;
    QLocalServer::removeServer(m_socketPath);
    if (m_server.listen(m_socketPath))
        return true;
    m_lock.release();
    return false;
}

SingleInstance::Role SingleInstance::handOffOrListen(const QStringList& paths, int patienceMs)
{
    if (m_socketPath.isEmpty())
        return Role::Alone;
    const QDeadlineTimer deadline(patienceMs);
    for (;;) {
        if (handOff(paths, int(std::clamp<qint64>(deadline.remainingTime(), 1, kAnswerTimeoutMs))))
            return Role::HandedOff;
        if (listen())
            return Role::Running;
        if (!m_lock.isHeld() && m_lock.tryAcquire(m_socketPath + QStringLiteral(".lock"))) {
            // Nobody holds the lock, yet the socket can't be made: run without hand-off.
            m_lock.release();
            return Role::Alone;
        }
        // Another process holds the lock: running but slow to answer, or starting up.
        if (deadline.hasExpired())
            return Role::Unanswered;
        QThread::msleep(kRetryPauseMs);
    }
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
    // Answered before anything is opened, so the sender never waits for the files.
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    emit filesReceived(reading.paths);
}

} // namespace varnel
