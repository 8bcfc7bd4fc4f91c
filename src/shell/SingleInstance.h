#pragma once

#include "shell/InstanceLock.h"

#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <QStringList>

class QLocalSocket;

namespace varnel {

// Keeps one running player per user. The first start listens on a local socket in the user's
// runtime folder; a later start hands its files (absolute paths) to it and exits.
//
// The running instance holds an flock on "<socket>.lock" for its whole life, taken before it
// replaces a stale socket and listens. So two starts at the same moment can't both listen, and
// a start that can't take the lock knows an instance runs even when it doesn't answer yet.
//
// Wire format, one message per connection: a 4-byte big-endian length, then that many bytes
// of JSON {"files": [paths…]}; the listener answers "ok\n" as soon as the message is read,
// before anyone acts on it. Messages over SingleInstanceMessage::kMaxBodyBytes or not in that
// form are dropped.
// The socket is the user's alone (mode 0600 in a 0700 folder).
//
// listen() and filesReceived run on the main thread. handOff() and handOffOrListen() block
// their caller, so they run before the application's event loop starts (or on a thread of
// their own), never on the thread of the listener they talk to.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How long a start keeps trying to reach an instance that holds the lock.
    static constexpr int kHandOffPatienceMs = 10000;

    // What a start turned out to be.
    enum class Role {
        HandedOff,  // a running instance took the files: this process should exit
        Running,    // this is the running instance now
        Unanswered, // an instance runs but didn't take the files in time: exit with an error
        Alone,      // no socket can be made here: run without hand-off
    };

    // `socketPath` empty: defaultSocketPath().
    explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "$XDG_RUNTIME_DIR/olvex-varnel.socket", or the same name in the per-user private
    // temporary folder when there is no runtime folder.
    static QString defaultSocketPath();
    QString socketPath() const { return m_socketPath; }

    // True when a start with these arguments (the program's own first) should hand its files
    // to a running instance: none of them is a switch. Console modes ("-serve", "-prepare
    // FOLDER", "-toolsetup-test", the editor's switches) run on their own.
    static bool isPlainFileLaunch(const QStringList& arguments);

    // Sends `paths` to a running instance. True when it took them (this process should exit);
    // false when no instance answers.
    bool handOff(const QStringList& paths, int timeoutMs = 3000) const;

    // Becomes the running instance: takes the lock, replaces a socket left behind by an
    // instance that ended without cleaning up, and listens. False when another instance holds
    // the lock, or the socket can't be made (then the player runs without hand-off).
    bool listen();

    // A plain start: hands `paths` to the running instance, or becomes it when none runs.
    // While another process holds the lock (running, or itself starting) the hand-off is
    // retried for up to `patienceMs`; this start never listens beside it.
    Role handOffOrListen(const QStringList& paths, int patienceMs = kHandOffPatienceMs);
    bool isListening() const { return m_server.isListening(); }
    // Peers connected now whose message is not complete yet.
    qsizetype connectedClients() const { return m_pending.size(); }

signals:
    // Another start handed over these files (possibly none: it only asked to be shown).
    void filesReceived(const QStringList& paths);

private:
    void accept();
    void readFrom(QLocalSocket* socket);

    QString m_socketPath;
    InstanceLock m_lock;
    // Declared before the server: the server deletes its client sockets when it goes, and
    // their last signals must still find the table.
    QHash<QLocalSocket*, QByteArray> m_pending;
    QLocalServer m_server;
};

} // namespace varnel
