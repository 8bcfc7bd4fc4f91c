#pragma once

#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <QStringList>

class QLocalSocket;

namespace varnel {

// Keeps one running player per user. The first start listens on a local socket in the user's
// runtime folder; a later start hands its files (absolute paths) to it and exits.
//
// One SingleInstanceMessage per connection; the listener answers "ok\n" and drops a message
// that is too long or not in that form. The socket is the user's alone (mode 0600 in a 0700
// folder).
//
// listen() and filesReceived run on the main thread. handOff() blocks its caller for at most
// `timeoutMs`, so it runs before the application's event loop starts (or on a thread of its
// own), never on the thread of the listener it talks to.
class SingleInstance : public QObject {
    Q_OBJECT
public:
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

    // Becomes the running instance. A socket left behind by an instance that ended without
    // cleaning up is replaced. False when another instance answers there, or the socket can't
    // be made (then the player runs without hand-off).
    bool listen();
    bool isListening() const { return m_server.isListening(); }

signals:
    // Another start handed over these files (possibly none: it only asked to be shown).
    void filesReceived(const QStringList& paths);

private:
    void accept();
    void readFrom(QLocalSocket* socket);

    QString m_socketPath;
    QLocalServer m_server;
    QHash<QLocalSocket*, QByteArray> m_pending;
};

} // namespace varnel
