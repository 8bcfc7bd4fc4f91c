#pragma once

#include "platform/ProcessLock.h"
#include "server/FileWork.h"
#include "server/HLSSession.h"
#include "server/HttpConnection.h"
#include "server/MediaServerSources.h"
#include "server/PairedDevices.h"
#include "server/PairingThrottle.h"
#include "server/RemoteAccess.h"
#include "server/ServedPaths.h"

#include <QByteArray>
#include <QAbstractSocket>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QTcpServer;

namespace varnel {

class KeychainStore;
class PowerAssertion;
class UserDefaults;
struct HTTPRequest;

// Serves the watched folders over plain HTTP to phones and tablets on port 8787 (IPv4 and,
// v6-only, IPv6): one request per connection, one answer, then the connection closes. Peers
// outside the private address ranges are closed unanswered; every route but "/pair",
// "/icon.png" and "/manifest.webmanifest" needs the cookie of a paired device.
//
// Main thread only: listeners, connections and routing all run on its event loop; what a
// request does on the file system runs on FileWork's workers and is answered back here (or
// "Not available" after the bound). changed() follows every change of the published state
// (isRunning … lastError).
class MediaServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kPort = 8787;
    static constexpr int kCodeLength = 6;
    // Open connections at once, and of one peer (an IPv4 address or an IPv6 /64). A full
    // count makes room by closing the oldest connection that carries no paired cookie, so
    // slow or idle strangers never keep a paired phone out.
    static constexpr int kMaxConnections = 256;
    static constexpr int kMaxConnectionsPerPeer = 32;
    static constexpr const char* kCookieName = "varnel_token";
    static constexpr const char* kPairingLinePrefix = "VARNEL-SERVER pairing code: ";
    static constexpr const char* kTooManyWrongCodes =
        "Too many wrong codes — a new one is showing. Type this one on the phone.";
    // What the files of a stream whose conversion failed answer, for the web app to show.
    static constexpr const char* kConversionFailed = "This file couldn't be converted.";
    static constexpr const char* kWentToSleep = "The computer went to sleep.";
    static constexpr const char* kKeepsAwakeKey = "varnelServerKeepsAwake";
    static constexpr const char* kAwakeReason = "Olvex Varnel is serving your library";

    struct Options {
        // kPort; VARNEL_TEST_SERVER_PORT overrides it for tests (0: a port the kernel picks).
        quint16 port = kPort;
        MediaServerSources sources;
        KeychainStore* keychain = nullptr; // the paired devices' store; required
        std::function<qint64()> clockMs;   // monotonic milliseconds; a steady clock by default
        // Tests stand a peer address in for the real one (always 127.0.0.1 on loopback).
        std::function<QHostAddress(const QHostAddress&)> peerOf;
        HttpConnection::Timeouts timeouts;
        // Under "-serve": each new pairing code is printed on its own line on standard output.
        bool printsPairingCode = false;
        QString machineName; // the host name a Host header may use; QSysInfo's by default
        // The parent of the HLS sessions' folders; AppPaths::privateTemp() + "/Olvex Varnel
        // Stream" by default. A running server holds a shared lock on the file of its name
        // with ".lock" added; a start that holds its port and finds no other holder deletes
        // the folder whole (what servers that ended left in it).
        QString streamFolder;
        int streamIdleMs = HLSSession::kIdleMs; // a stream without requests this long stops
        // How long a request's file-system work may take before it is answered "Not available".
        int fileWorkBoundMs = FileWork::kBoundMs;
        // How long a request waits for a root's disk before it counts that root as not answering.
        int rootAnswerMs = RootProbes::kStallMs;

        // Where keepsMacAwake is stored; none keeps it in memory (true).
        UserDefaults* defaults = nullptr;
        // Holds off idle sleep while serving with keepsMacAwake, and delays a system sleep
        // while serving so the server stops first. None: nothing is held.
        PowerAssertion* power = nullptr;

        static Options fromEnvironment(KeychainStore& keychain);
    };

    // The application's server: the paired devices under the server's own keyring service,
    // the library's folders, the user defaults and logind's inhibitors. Made on first use.
    static MediaServer& shared();

    explicit MediaServer(Options options, QObject* parent = nullptr);
    ~MediaServer() override;

    bool isRunning() const { return m_isRunning; }
    quint16 port() const { return m_port; }
    QString pairingCode() const { return m_pairingCode; }
    std::optional<QString> lastError() const { return m_lastError; }
    int pairedDevices() const { return m_paired.count(); }
    bool keepsMacAwake() const { return m_keepsMacAwake; }
    // Where phones reach the server (empty while stopped), and whether the home address seems
    // blocked by a firewall while loopback answers.
    QList<RemoteAccess::Address> addresses() const { return m_addresses; }
    bool hasMeshAddress() const;
    bool blockedByFirewall() const { return m_blockedByFirewall; }
    bool isCheckingReach() const { return m_isCheckingReach; }
    // Scans the interfaces anew (while running), then checks reachability without waiting.
    void refreshAddresses();
    // Asks for "/icon.png" over loopback, then over the first home address; blockedByFirewall
    // when only loopback answers. Linux firewalls let the machine reach itself, so this rarely
    // finds a block. Asynchronous.
    void checkReachability();
    // Stores the choice and takes or lets go of the idle-sleep block at once.
    void setKeepsMacAwake(bool keepsAwake);
    // Under "-serve": every pairing code made while running is printed on standard output.
    void setPrintsPairingCode(bool prints) { m_options.printsPairingCode = prints; }

    // Listens on both protocols; nothing while running. The port in use by another program
    // leaves the server stopped with the reason in lastError, and the stream folder as it was;
    // no other port is tried. It runs only with its IPv4 listener, as every address it shows
    // is IPv4: without it nothing listens, IPv6 included; without the IPv6 one it serves on
    // IPv4 alone.
    void start();
    // What the settings show when a listener can't be opened on `port`: the port and what to
    // do for one another program holds, else the system's reason.
    static QString listenFailureText(QAbstractSocket::SocketError error, const QString& systemText, quint16 port);

    // Stops listening and ends every HLS session; `reason`, when given, goes to lastError.
    // Connections already accepted finish on their own.
    void stop(const std::optional<QString>& reason = std::nullopt);
    // Forgets every paired device; lastError says so when the keyring would not delete.
    void forgetAllPairings();

    int openConnections() const { return int(m_connections.size()); }
    // The live HLS sessions (at most one).
    QList<HLSSession*> sessions() const { return m_sessions.values(); }
    // Checks every stream's source against the roots as they stand and ends (files removed)
    // each one that may no longer be served: called when the excluded roots grow (Secure Mode
    // entered, a private folder added, the vault mounted).
    void recheckStreams();

signals:
    void changed();

private:
    void acceptDescriptor(int descriptor);
    // Closes the oldest connection (of the peer `peerKey`, or of anyone when empty) whose
    // request carries no paired cookie; false when every one of them carries one.
    bool makeRoom(const QString& peerKey);
    void handleRequestData(HttpConnection* connection, const QByteArray& bytes);
    void route(const HTTPRequest& request, HttpConnection* connection);

    void handlePair(const HTTPRequest& request, HttpConnection* connection);
    bool isAuthorized(const HTTPRequest& request) const;
    QJsonObject rootsJSON() const;
    QJsonObject radioJSON() const;
    // The routes that touch the file system: their work runs on m_fileWork, their answer on
    // the main thread, or "Not available" (in each route's form) after the bound.
    void serveFile(const HTTPRequest& request, HttpConnection* connection);
    void listFolder(const QString& path, HttpConnection* connection);
    void answerResume(const HTTPRequest& request, HttpConnection* connection);
    void answerContinue(HttpConnection* connection);
    void savePosition(const HTTPRequest& request, HttpConnection* connection);
    void startStream(const HTTPRequest& request, HttpConnection* connection);
    void serveStreamFile(const QString& path, HttpConnection* connection);
    // What the library holds of the file at `path`, if anything.
    std::optional<MediaServerSources::TrackInfo> trackInfo(const QString& path) const;
    void stopSessions();
    void endSession(const QString& id);
    // Takes the stream folder's lock, first emptying the folder when no other server holds it.
    void takeStreamFolder();

    void sendResponse(HttpConnection* connection, int status, const QByteArray& body, const QString& contentType,
                      const std::map<QString, QString>& headers = {});
    void sendJSON(HttpConnection* connection, const QJsonObject& object);
    void sendJSONText(HttpConnection* connection, const QByteArray& body);
    // The compact text of an object with every "/" escaped, as every JSON answer carries it.
    static QByteArray jsonText(const QJsonObject& object);

    void updateSleepAssertion();
    void probe(const QString& url, std::function<void(bool)> done);
    void makeNewCode();
    // The last error while the phone that typed wrong codes is locked out, and what it
    // becomes when the lock-out ends.
    static QString lockoutText(qint64 lockoutMs, bool newCode);
    void showLockout(qint64 lockoutMs, bool newCode);
    void endLockoutMessage();
    void setLastError(const std::optional<QString>& message);
    qint64 now() const;
    QStringList servedRoots() const;
    QStringList excludedRoots() const;
    // Makes, on a worker, the roots as they stand when this is called: the lists are read here
    // on the main thread, the vault's mounts there, and each root's realpath by m_probes when a
    // path needs it.
    std::function<served_paths::RealRoots()> rootsForWork() const;
    // The served root `path` is named in (longest first), the key of its file work; empty
    // when it is named in none.
    static QString workKey(const QString& path, const QStringList& servedRoots);
    // Runs `work` on m_fileWork under `key`; `timedOut` answers `connection` when it takes too
    // long. Answers for a connection that is gone by then are dropped.
    void onFileWork(const QString& key, HttpConnection* connection, std::function<FileWork::Answer()> work,
                    std::function<void(HttpConnection*)> timedOut);
    // Opens `file` (read only, close-on-exec) and checks what was opened, not its name: a
    // regular file inside `roots`, or `copy` itself when one is given. The descriptor, or -1.
    // Worker.
    static int openServable(const served_paths::RealRoots& roots, const QString& file,
                            const std::optional<QString>& copy = std::nullopt);

    Options m_options;
    PairedDevices m_paired;
    PairingThrottle m_throttle;
    QList<QTcpServer*> m_listeners;
    struct HeldConnection {
        QString peerKey; // PeerPolicy::peerKey
        quint64 acceptOrder = 0;
        bool paired = false; // its request carried a paired cookie
    };
    QHash<HttpConnection*, HeldConnection> m_connections;
    QHash<QString, int> m_connectionsPerPeer;
    quint64 m_acceptCount = 0;
    QHash<QString, HLSSession*> m_sessions; // by id; owned
    // The roots every session's source was named in, by session id: its stream files' key.
    QHash<QString, QString> m_sessionKeys;
    RootProbes m_probes;
    ProcessLock m_streamLock; // shared while running: the stream folder is in use
    QTimer m_lockoutTimer; // ends the lock-out's message
    QString m_lockoutMessage;
    std::optional<QString> m_afterLockout;

    bool m_isRunning = false;
    quint16 m_port = 0;
    QString m_pairingCode;
    std::optional<QString> m_lastError;
    int m_failedPairings = 0;
    bool m_keepsMacAwake = true;
    QList<RemoteAccess::Address> m_addresses;
    bool m_blockedByFirewall = false;
    bool m_isCheckingReach = false;
    QNetworkAccessManager* m_network = nullptr; // the reachability probes; made on first use
    FileWork* m_fileWork; // a child: its answers stop when the server goes
};

} // namespace varnel
