/*
 * Runs the media server from the listening sockets to the choice of an answer. start() opens the
 * listeners; each accepted descriptor passes the peer and capacity checks, becomes an
 * HttpConnection, and hands its request to handleRequestData, which checks it and passes it to
 * route. The order of the tests in those two methods decides what an unpaired phone can reach. The
 * connection table and the count per peer change together, on accept and on closed(). The running
 * flag steers the sleep assertion, the address list and the reachability check, so start() and
 * stop() set it before they call those.
 */
#include "server/MediaServer.h"

#include "platform/AppPaths.h"
#include "platform/KeychainStore.h"
#include "platform/PowerAssertion.h"
#include "platform/UserDefaults.h"
#include "server/HTTPRequest.h"
#include "server/HTTPResponse.h"
#include "server/JsonWriter.h"
#include "server/PairingPage.h"
#include "server/Pairing.h"
#include "server/PeerPolicy.h"
#include "server/ServedPaths.h"
#include "server/ServerKeychain.h"
#include "server/ServerListener.h"
#include "server/WebAppPage.h"
#include "secure/SecureMode.h"
#include "secure/SecureVault.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QSysInfo>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> utf8Text(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of something kept for a next
    // call, so a request that stops inside a character gives none.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

const QString kTextPlain = QStringLiteral("text/plain");
const QString kHtml = QStringLiteral("text/html; charset=utf-8");

QString defaultStreamFolder()
{
    // An empty folder name is passed on as it is, and takeStreamFolder then does nothing.
    const QString temp = AppPaths::privateTemp();
    return temp.isEmpty() ? QString() : temp + QStringLiteral("/Olvex Varnel Stream");
}

// A number in the C syntax as a whole ("12", "12.5", "1e3"); none for anything else.
} // namespace

MediaServer::Options MediaServer::Options::fromEnvironment(KeychainStore& keychain)
{
    Options options;
    options.keychain = &keychain;
    options.sources = MediaServerSources::librarySources();
    bool ok = false;
    const uint port = qEnvironmentVariable("VARNEL_TEST_SERVER_PORT").toUInt(&ok);
    // The range is tested before the narrowing, which would turn 70000 into 4464. An unset or
    // non-numeric variable keeps the default port; 0 passes and lets the system pick a free one,
    // which start() reads back.
    if (ok && port <= 65535)
        options.port = quint16(port);
    return options;
}

MediaServer& MediaServer::shared()
{
    // Built on the first call and held by pointer, so the server's destructor does not run with
    // the static objects at exit.
    static MediaServer* server = [] {
        Options options = Options::fromEnvironment(
            KeychainStore::forService(QString::fromLatin1(server_keychain::kServerService)));
        options.defaults = &UserDefaults::shared();
        options.power = new PowerAssertion;
        auto* made = new MediaServer(std::move(options));
        // A stream whose source turns private ends at once: on Secure Mode's entry, a private
        // folder added, the vault mounted.
        const auto recheck = [made] { made->recheckStreams(); };
        // SecureMode hands its places to the excluded roots' seam before this runs.
        QObject::connect(&SecureMode::shared(), &SecureMode::isActiveChanged, made, recheck);
        QObject::connect(&SecureMode::shared(), &SecureMode::changed, made, recheck);
        QObject::connect(&SecureVault::shared(), &SecureVault::changed, made, recheck);
        return made;
    }();
    return *server;
}

// The keychain is dereferenced in the initializer list and must be set; defaults and power may be
// null and are tested wherever they are used.
MediaServer::MediaServer(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_paired(*m_options.keychain)
    , m_probes(m_options.rootAnswerMs)
    , m_fileWork(new FileWork(m_options.fileWorkBoundMs, this))
{
    // A steady clock never jumps when the wall clock is changed. Its values have no calendar
    // meaning, so they serve for differences only.
    if (!m_options.clockMs) {
        m_options.clockMs = [] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    }
    if (m_options.streamFolder.isEmpty())
        m_options.streamFolder = defaultStreamFolder();
    if (m_options.machineName.isEmpty())
        m_options.machineName = QSysInfo::machineHostName();
    if (m_options.defaults) {
        const QJsonValue stored = m_options.defaults->json(QString::fromLatin1(kKeepsAwakeKey));
        // A missing or non-boolean setting counts as on.
        m_keepsMacAwake = stored.isBool() ? stored.toBool() : true;
    }
    if (m_options.power) {
        connect(m_options.power, &PowerAssertion::sleepImminent, this, [this] {
            stop(QString::fromUtf8(kWentToSleep)); // lets go of the sleep delay too
        });
    }
    m_lockoutTimer.setSingleShot(true);
    connect(&m_lockoutTimer, &QTimer::timeout, this, &MediaServer::endLockoutMessage);
}

MediaServer::~MediaServer()
{
    stop();
}

qint64 MediaServer::now() const
{
    return m_options.clockMs();
}

void MediaServer::setKeepsMacAwake(bool keepsAwake)
{
    m_keepsMacAwake = keepsAwake;
    if (m_options.defaults)
        m_options.defaults->setBool(QString::fromLatin1(kKeepsAwakeKey), keepsAwake);
    // Applies the new choice to a running server at once; on a stopped one both assertions stay
    // off.
    updateSleepAssertion();
    emit changed();
}

void MediaServer::updateSleepAssertion()
{
    if (!m_options.power)
        return;
    const QString reason = QString::fromLatin1(kAwakeReason);
    m_options.power->setIdleSleepBlocked(m_isRunning && m_keepsMacAwake, reason);
    // Held whatever the user's setting is: the setting governs idle sleep, while the delay gives
    // stop() time to finish when sleepImminent arrives.
    m_options.power->setSleepDelayed(m_isRunning, reason);
}

bool MediaServer::hasMeshAddress() const
{
    return std::any_of(m_addresses.begin(), m_addresses.end(),
                       [](const RemoteAccess::Address& a) { return a.reach == RemoteAccess::Reach::mesh; });
}

void MediaServer::refreshAddresses()
{
    // A stopped server gets an empty list, which also sends checkReachability down its early exit.
    m_addresses = m_isRunning ? RemoteAccess::servedAddresses(RemoteAccess::scanInterfaces()) : QList<RemoteAccess::Address>();
    emit changed();
    checkReachability();
}

void MediaServer::checkReachability()
{
    const auto lan = std::find_if(m_addresses.begin(), m_addresses.end(),
                                  [](const RemoteAccess::Address& a) { return a.reach == RemoteAccess::Reach::lan; });
    if (!m_isRunning || lan == m_addresses.end()) {
        m_blockedByFirewall = false;
        emit changed();
        return;
    }
    m_isCheckingReach = true;
    emit changed();
    const QString port = QString::number(m_port);
    // route() answers /icon.png before it asks for pairing, so the probe needs no cookie. Of
    // several LAN addresses the first one found is tried.
    const QString lanUrl = QStringLiteral("http://") + lan->host + u':' + port + QStringLiteral("/icon.png");
    // The answers arrive later from the event loop, when the server may be gone; both callbacks
    // look at this guard before they touch it.
    QPointer<MediaServer> self(this);
    probe(QStringLiteral("http://127.0.0.1:") + port + QStringLiteral("/icon.png"), [self, lanUrl](bool loopback) {
        if (!self)
            return;
        self->probe(lanUrl, [self, loopback](bool lanAnswered) {
            if (!self)
                return;
            // Loopback tells whether the server answers at all. Answered there but not on the LAN
            // address sets the flag; if both fail, the cause lies elsewhere and it stays false.
            self->m_blockedByFirewall = loopback && !lanAnswered;
            self->m_isCheckingReach = false;
            emit self->changed();
        });
    });
}

void MediaServer::probe(const QString& url, std::function<void(bool)> done)
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setProxy(QNetworkProxy::NoProxy); // the server itself, never through a proxy
    }
    QNetworkRequest request{QUrl(url)};
    // An expired transfer ends with an error through finished as well, so `done` hears false
    // instead of waiting on a silent address.
    request.setTransferTimeout(4000);
    // A cached icon would count as an answer although nothing was reached.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        done(reply->error() == QNetworkReply::NoError && status == 200);
        reply->deleteLater();
    });
}

void MediaServer::setLastError(const std::optional<QString>& message)
{
    m_lastError = message;
}

QString MediaServer::listenFailureText(QAbstractSocket::SocketError error, const QString& systemText, quint16 port)
{
    if (error == QAbstractSocket::AddressInUseError)
        return QStringLiteral("Port %1 is in use by another program. Quit that program, then turn the server on again.")
            .arg(port);
    // The system's text goes in last, so a percent sign followed by a digit inside it is not taken
    // for a placeholder.
    return QStringLiteral("The server can't listen on port %1: %2").arg(port).arg(systemText);
}

void MediaServer::start()
{
    if (m_isRunning)
        return;
    // sendfile(2) has no MSG_NOSIGNAL: a phone that hangs up mid-file must not end the program.
    std::signal(SIGPIPE, SIG_IGN);

    // Cleared before anything can fail, so that what remains afterwards belongs to this start.
    setLastError(std::nullopt);
    m_paired.load();
    // A missing keyring leaves a message but does not keep the server from starting. If the IPv4
    // listener then fails too, its text replaces this one.
    if (!m_paired.keyringAvailable())
        setLastError(QString::fromLatin1(KeychainStore::kUnavailableMessage));

    quint16 port = m_options.port;
    for (const QHostAddress& any : {QHostAddress(QHostAddress::AnyIPv4), QHostAddress(QHostAddress::AnyIPv6)}) {
        // Qt binds AnyIPv6 with IPV6_V6ONLY, so the two listeners share the port.
        auto* listener = new ServerListener(this);
        // Room for a burst as large as the connection cap, so a page's parallel requests
        // aren't left waiting on SYN retransmits.
        listener->setListenBacklogSize(kMaxConnections);
        if (!listener->listen(any, port)) {
            // Reported only while there is no listener: when IPv4 already listens, a failing IPv6
            // is passed over silently.
            if (m_listeners.isEmpty())
                setLastError(listenFailureText(listener->serverError(), listener->errorString(), port));
            delete listener;
            // Phones are shown IPv4 addresses only: an IPv6 listener alone would leave them to
            // whichever program holds the port there, so the server stays off.
            if (any.protocol() == QAbstractSocket::IPv4Protocol)
                break;
            continue;
        }
        connect(listener, &ServerListener::descriptorAccepted, this, &MediaServer::acceptDescriptor);
        m_listeners << listener;
        // With a requested port of 0 the IPv4 listener is given a free port, and the IPv6 one has
        // to ask for that same number.
        port = listener->serverPort();
    }
    if (!m_listeners.isEmpty()) {
        m_isRunning = true;
        m_port = m_listeners.first()->serverPort();
        // Only a server that holds its port touches the stream folder.
        takeStreamFolder();
        updateSleepAssertion();
    }
    // Runs after a failed start as well; it doesn't depend on a listener.
    makeNewCode();
    emit changed();
    // Comes last because the address scan needs the running flag and the probes need m_port.
    if (m_isRunning)
        refreshAddresses();
}

void MediaServer::takeStreamFolder()
{
    if (m_options.streamFolder.isEmpty())
        return;
    // The lock file lies beside the folder, not in it, so clearing the folder leaves the lock in
    // place.
    const QString lockFile = m_options.streamFolder + QStringLiteral(".lock");
    // Makes the parent only, which the lock file needs; the stream folder itself is not created
    // here.
    QDir().mkpath(QFileInfo(m_options.streamFolder).path());
    // Whatever the folder holds while no live server holds the lock is left over from servers
    // that ended, however they ended, and goes; while another server lives, its streams stay.
    // Sessions start only from later requests, so the moment share() lets go is harmless.
    m_streamLock = ProcessLock::tryExclusive(lockFile);
    if (m_streamLock.isHeld()) {
        QDir(m_options.streamFolder).removeRecursively();
        // Shared from here on, so other servers can hold the lock too, while a newcomer's
        // exclusive attempt fails and spares the folder.
        m_streamLock.share();
    } else {
        m_streamLock = ProcessLock::shared(lockFile);
    }
}

// Can be called on a stopped server: the lists are empty then, and changed() is emitted only if a
// reason was given.
void MediaServer::stop(const std::optional<QString>& reason)
{
    for (QTcpServer* listener : std::as_const(m_listeners)) {
        listener->close();
        listener->deleteLater();
    }
    m_listeners.clear();
    // Remembered before the flag is cleared, as the decision about changed() at the end needs the
    // old value.
    const bool wasRunning = m_isRunning;
    m_isRunning = false;
    m_port = 0;
    m_addresses.clear();
    // Sessions end before the lock is released; the other way round, a server starting in between
    // could clear the folder under streams still running.
    stopSessions();
    m_streamLock.release();
    updateSleepAssertion(); // last: a system sleep waits for everything above
    if (reason)
        setLastError(reason);
    if (wasRunning || reason)
        emit changed();
}

void MediaServer::acceptDescriptor(int descriptor)
{
    // Qt accepts with close-on-exec already; the descriptor comes blocking.
    int nonBlocking = 1;
    ::ioctl(descriptor, FIONBIO, &nonBlocking); // one call where F_GETFL and F_SETFL take two
    // Large enough for an IPv4 or an IPv6 address, as either listener may have accepted the
    // descriptor.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // Fails when the peer has already gone. No HttpConnection owns the descriptor yet, so each
    // early exit of this method closes it itself.
    if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(descriptor);
        return;
    }
    QHostAddress peer(reinterpret_cast<sockaddr*>(&address));
    if (m_options.peerOf)
        peer = m_options.peerOf(peer);
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    if (isV4)
        peer = QHostAddress(v4); // an IPv4-mapped peer counts as the IPv4 address it carries
    const QString key = PeerPolicy::peerKey(peer);
    // The order matters, since makeRoom closes a connection: a peer that isn't private is turned
    // away before it can cost another its place. A place freed for the peer's own limit also
    // lowers the total, because abort() runs the closed() handler before it returns, so the last
    // test sees the new size.
    const bool admitted = PeerPolicy::isPrivatePeer(peer)
        && (m_connectionsPerPeer.value(key) < kMaxConnectionsPerPeer || makeRoom(key))
        && (m_connections.size() < kMaxConnections || makeRoom(QString()));
    if (!admitted) {
        ::close(descriptor);
        return;
    }
    auto* connection = new HttpConnection(descriptor, peer, m_options.timeouts, this);
    // Entered as unpaired with the next accept number; makeRoom goes by both, and
    // handleRequestData sets the paired mark later.
    m_connections.insert(connection, HeldConnection{key, ++m_acceptCount, false});
    ++m_connectionsPerPeer[key];
    connect(connection, &HttpConnection::requestReceived, this,
            [this, connection](const QByteArray& bytes) { handleRequestData(connection, bytes); });
    connect(connection, &HttpConnection::closed, this, [this, connection] {
        // The key is taken from the table entry, which goes in the same step. Dropping a count
        // that reaches zero keeps the map to peers with a live connection.
        const QString peerKey = m_connections.take(connection).peerKey;
        if (--m_connectionsPerPeer[peerKey] <= 0)
            m_connectionsPerPeer.remove(peerKey);
    });
}

// Closes the longest-held unpaired connection, of the given peer or, with an empty key, of any
// peer. With accept numbers 3 (paired), 5 and 8, number 5 goes, even if its answer is still being
// sent. False when all candidates are paired, and the newcomer is then refused.
bool MediaServer::makeRoom(const QString& peerKey)
{
    HttpConnection* oldest = nullptr;
    quint64 oldestOrder = 0;
    for (auto held = m_connections.cbegin(); held != m_connections.cend(); ++held) {
        if (held->paired || (!peerKey.isEmpty() && held->peerKey != peerKey))
            continue;
        if (!oldest || held->acceptOrder < oldestOrder) {
            oldest = held.key();
            oldestOrder = held->acceptOrder;
        }
    }
    if (!oldest)
        return false;
    // Called after the loop, not in it: the closed() handler removes the entry from m_connections,
    // which would upset the iteration.
    oldest->abort();
    return true;
}

void MediaServer::handleRequestData(HttpConnection* connection, const QByteArray& bytes)
{
    // A connection that timed out or ended without sending a byte arrives here with empty bytes,
    // parses to none and gets the 400.
    const std::optional<QString> text = utf8Text(bytes);
    const std::optional<HTTPRequest> request = text ? HTTPRequest::parse(*text) : std::nullopt;
    // Whatever answers a HEAD, a refusal included, is a head alone.
    const bool head = request && request->method == QLatin1String("HEAD");
    // Has to come before the first sendResponse, as the connection looks at this mark when it is
    // handed the answer.
    if (head)
        connection->setHeadOnly();
    // Tested ahead of pairing and routing, so it covers the routes open to unpaired phones too. An
    // absent Host header is judged as an empty string.
    if (!request || !PeerPolicy::isAllowedHost(request->header(QStringLiteral("host")), m_options.machineName)) {
        sendResponse(connection, 400, "Bad request", kTextPlain);
        return;
    }
    // Until this point even a paired phone's connection can be closed by makeRoom, since nothing
    // is known of it before its request has been read.
    if (isAuthorized(*request))
        m_connections[connection].paired = true; // no longer closed to make room
    // HEAD gets the head GET would get, and nothing else happens: a route that would change
    // something (pair, save a position, start a stream) is not one HEAD may use.
    const bool changes = request->path == QLatin1String("/pair") || request->path == QLatin1String("/api/position")
        || request->path == QLatin1String("/hls");
    // POST /file is refused with "GET, HEAD" in Allow, HEAD /hls with "GET" alone. HEAD /file goes
    // on to route() like a GET.
    if ((request->method != QLatin1String("GET") && !head) || (head && changes)) {
        sendResponse(connection, 405, "Method not allowed", kTextPlain,
                     {{QStringLiteral("Allow"), changes ? QStringLiteral("GET") : QStringLiteral("GET, HEAD")}});
        return;
    }
    route(*request, connection);
}

// Paths are compared exactly, except for the files below /hls/. Those handled above the
// authorization test are open to unpaired phones; a new route placed below it requires pairing.
void MediaServer::route(const HTTPRequest& request, HttpConnection* connection)
{
    const QString& path = request.path;
    if (path == QLatin1String("/pair")) {
        handlePair(request, connection);
        return;
    }
    if (path == QLatin1String("/icon.png")) {
        if (const std::optional<QByteArray> icon = WebAppPage::iconPNG(180))
            sendResponse(connection, 200, *icon, QStringLiteral("image/png"));
        else
            sendResponse(connection, 404, "No icon", kTextPlain);
        return;
    }
    if (path == QLatin1String("/manifest.webmanifest")) {
        sendResponse(connection, 200, WebAppPage::manifest(), QStringLiteral("application/manifest+json; charset=utf-8"));
        return;
    }
    // Stands before the remaining routes and the final 404, so an unpaired phone gets the pairing
    // page for an unknown path as well and can't tell which ones exist.
    if (!isAuthorized(request)) {
        sendResponse(connection, 401, PairingPage::html(false), kHtml,
                     {{QStringLiteral("Content-Security-Policy"), PairingPage::contentSecurityPolicy()}});
        return;
    }
    if (path == QLatin1String("/") || path == QLatin1String("/index.html")) {
        // Page and policy are built on the first request and reused for as long as the program
        // runs, so neither may depend on the request. The policy is made from the page's script
        // and has to go on matching it.
        static const QByteArray page = WebAppPage::html();
        static const QString policy = WebAppPage::contentSecurityPolicy(WebAppPage::script());
        sendResponse(connection, 200, page, kHtml, {{QStringLiteral("Content-Security-Policy"), policy}});
        return;
    }
    if (path == QLatin1String("/api/roots")) {
        sendJSON(connection, rootsJSON());
        return;
    }
    if (path == QLatin1String("/api/list")) {
        // A request without the parameter is passed on as an empty path, not refused here.
        const auto found = request.query.find(QStringLiteral("path"));
        listFolder(found == request.query.end() ? QString() : found->second, connection);
        return;
    }
    if (path == QLatin1String("/api/resume")) {
        answerResume(request, connection);
        return;
    }
    if (path == QLatin1String("/api/continue")) {
        answerContinue(connection);
        return;
    }
    if (path == QLatin1String("/api/radio")) {
        sendJSON(connection, radioJSON());
        return;
    }
    // The cookie is SameSite=Lax, so a link on another site still carries it: the two routes
    // that change something refuse what the browser marks as coming from another site.
    const bool crossSite =
        request.header(QStringLiteral("sec-fetch-site")).compare(QLatin1String("cross-site"), Qt::CaseInsensitive) == 0;
    if (crossSite && (path == QLatin1String("/api/position") || path == QLatin1String("/hls"))) {
        sendResponse(connection, 403, "Forbidden", kTextPlain);
        return;
    }
    if (path == QLatin1String("/api/position")) {
        savePosition(request, connection);
        return;
    }
    if (path == QLatin1String("/file")) {
        serveFile(request, connection);
        return;
    }
    if (path == QLatin1String("/hls")) {
        startStream(request, connection);
        return;
    }
    // The trailing slash keeps a path such as /hlsx out; it falls through to the 404.
    if (path.startsWith(QLatin1String("/hls/"))) {
        serveStreamFile(path, connection);
        return;
    }
    sendResponse(connection, 404, "Not found", kTextPlain);
}

QStringList MediaServer::servedRoots() const
{
    // An unset source counts as an empty list, here and for the excluded roots.
    return m_options.sources.servedRoots ? m_options.sources.servedRoots() : QStringList();
}

QStringList MediaServer::excludedRoots() const
{
    return m_options.sources.excludedRoots ? m_options.sources.excludedRoots() : QStringList();
}

std::function<served_paths::RealRoots()> MediaServer::rootsForWork() const
{
    // The served and excluded lists are fixed now, when the work is prepared, while the vault
    // mounts are asked for when it runs, so a vault mounted in between is still excluded.
    // Everything is captured by value and `this` is not, so the function doesn't rely on the
    // server being alive.
    return [served = servedRoots(), excluded = excludedRoots(), vaultMounts = m_options.sources.vaultMounts,
            probes = m_probes] {
        QStringList all = excluded;
        if (vaultMounts)
            all += vaultMounts();
        return served_paths::RealRoots(served, all, [probes](const QStringList& roots, served_paths::RootLookup where) {
            return probes.resolve(roots, where);
        });
    };
}

// Finds the longest served root that is the path or holds it. With roots /m and /m/usb, the path
// /m/usb/a.mkv gives /m/usb, whichever is listed first. The key stays empty when no root matches.
QString MediaServer::workKey(const QString& path, const QStringList& servedRoots)
{
    const QString standard = served_paths::standardForm(path);
    QString key;
    for (const QString& root : servedRoots) {
        const QString form = served_paths::standardForm(root);
        if (form.size() > key.size() && (standard == form || served_paths::isUnder(standard, form)))
            key = form;
    }
    return key;
}

void MediaServer::onFileWork(const QString& key, HttpConnection* connection, std::function<FileWork::Answer()> work,
                             std::function<void(HttpConnection*)> timedOut)
{
    // The connection deletes itself once closed, which can happen while the work is still going
    // on; the timeout answer is then skipped. timedOut is handed the connection, so it needs no
    // pointer of its own.
    QPointer<HttpConnection> to(connection);
    m_fileWork->run(key, std::move(work), [to, timedOut = std::move(timedOut)] {
        if (to)
            timedOut(to);
    });
}

QByteArray MediaServer::jsonText(const QJsonObject& object)
{
    // "/" only ever stands inside strings in JSON text, so escaping every one is safe; it
    // keeps a path from closing a script element should the text ever be embedded.
    QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Gives the same form JsonWriter writes, "a\/b" for "a/b". Replacing bytes is sound in UTF-8,
    // where 0x2F never occurs inside a longer sequence.
    body.replace("/", "\\/");
    return body;
}

void MediaServer::sendJSON(HttpConnection* connection, const QJsonObject& object)
{
    sendJSONText(connection, jsonText(object));
}

void MediaServer::sendJSONText(HttpConnection* connection, const QByteArray& body)
{
    sendResponse(connection, 200, body, QStringLiteral("application/json; charset=utf-8"));
}

void MediaServer::sendResponse(HttpConnection* connection, int status, const QByteArray& body,
                               const QString& contentType, const std::map<QString, QString>& headers)
{
    // The length is that of the full body for a HEAD as well; the connection drops the body itself
    // and sends the head alone.
    const std::optional<QByteArray> head = HTTPResponse::head(status, contentType, body.size(), headers);
    // A refused head takes its body with it: the phone gets the bare 500, never the content under
    // another status.
    if (!head) {
        connection->sendAndClose(HTTPResponse::internalErrorHead());
        return;
    }
    connection->sendAndClose(*head, body);
}

} // namespace varnel
