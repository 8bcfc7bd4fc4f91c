#include "server/MediaServer.h"

#include "library/AudioDecodeTier.h"
#include "library/PathOrder.h"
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

const QString kTextPlain = QStringLiteral("text/plain");
const QString kHtml = QStringLiteral("text/html; charset=utf-8");

QString defaultStreamFolder()
{
    const QString temp = AppPaths::privateTemp();
    return temp.isEmpty() ? QString() : temp + QStringLiteral("/Olvex Varnel Stream");
}

// A number in the C syntax as a whole ("12", "12.5", "1e3"); none for anything else.
std::optional<double> parseNumber(const QString& text)
{
    if (text.isEmpty() || text != text.trimmed())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<QString> utf8Text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

struct FolderEntry {
    QString name;
    bool isFolder = false; // else a regular file; a link counts as what it leads to
    // A link, or an entry the file system gave no type: where it leads is known only by
    // resolving its path. Any other entry lies where it is named, inside the opened folder.
    bool needsResolving = false;
};

// The regular files and folders of an opened folder whose names don't begin with "." (hidden
// ones, "." and ".."), and whose bytes survive the trip to text and back: anything else (a
// FIFO, a device, a name that would open another file) no route would serve. Straight from
// readdir; only links and untyped entries are looked at with stat, which also decides for a
// folder that can't be searched. Takes the descriptor over.
std::vector<FolderEntry> visibleEntries(int folderDescriptor)
{
    std::vector<FolderEntry> entries;
    DIR* directory = ::fdopendir(folderDescriptor);
    if (!directory) {
        ::close(folderDescriptor);
        return entries;
    }
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_name[0] == '.')
            continue;
        FolderEntry listed;
        listed.needsResolving = entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
        if (listed.needsResolving) {
            struct stat status {};
            if (::fstatat(folderDescriptor, entry->d_name, &status, 0) != 0
                || !(S_ISDIR(status.st_mode) || S_ISREG(status.st_mode)))
                continue;
            listed.isFolder = S_ISDIR(status.st_mode);
        } else if (entry->d_type == DT_DIR) {
            listed.isFolder = true;
        } else if (entry->d_type != DT_REG) {
            continue;
        }
        const QByteArray bytes(entry->d_name);
        listed.name = QFile::decodeName(bytes);
        if (QFile::encodeName(listed.name) != bytes)
            continue;
        entries.push_back(std::move(listed));
    }
    ::closedir(directory);
    return entries;
}

QString lastComponent(const QString& path)
{
    if (path == QLatin1String("/"))
        return path;
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

MediaServer::Options MediaServer::Options::fromEnvironment(KeychainStore& keychain)
{
    Options options;
    options.keychain = &keychain;
    options.sources = MediaServerSources::librarySources();
    bool ok = false;
    const uint port = qEnvironmentVariable("VARNEL_TEST_SERVER_PORT").toUInt(&ok);
    if (ok && port <= 65535)
        options.port = quint16(port);
    return options;
}

MediaServer& MediaServer::shared()
{
    static MediaServer* server = [] {
        Options options = Options::fromEnvironment(
            KeychainStore::forService(QString::fromLatin1(server_keychain::kServerService)));
        options.defaults = &UserDefaults::shared();
        options.power = new PowerAssertion;
        return new MediaServer(std::move(options));
    }();
    return *server;
}

MediaServer::MediaServer(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_paired(*m_options.keychain)
{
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
    updateSleepAssertion();
    emit changed();
}

void MediaServer::updateSleepAssertion()
{
    if (!m_options.power)
        return;
    const QString reason = QString::fromLatin1(kAwakeReason);
    m_options.power->setIdleSleepBlocked(m_isRunning && m_keepsMacAwake, reason);
    m_options.power->setSleepDelayed(m_isRunning, reason);
}

bool MediaServer::hasMeshAddress() const
{
    return std::any_of(m_addresses.begin(), m_addresses.end(),
                       [](const RemoteAccess::Address& a) { return a.reach == RemoteAccess::Reach::mesh; });
}

void MediaServer::refreshAddresses()
{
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
    const QString lanUrl = QStringLiteral("http://") + lan->host + u':' + port + QStringLiteral("/icon.png");
    QPointer<MediaServer> self(this);
    probe(QStringLiteral("http://127.0.0.1:") + port + QStringLiteral("/icon.png"), [self, lanUrl](bool loopback) {
        if (!self)
            return;
        self->probe(lanUrl, [self, loopback](bool lanAnswered) {
            if (!self)
                return;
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
    request.setTransferTimeout(4000);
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

void MediaServer::makeNewCode()
{
    m_pairingCode = Pairing::makeCode(kCodeLength);
    if (m_isRunning && m_options.printsPairingCode) {
        std::fputs((QString::fromLatin1(kPairingLinePrefix) + m_pairingCode + u'\n').toUtf8().constData(), stdout);
        std::fflush(stdout);
    }
}

QString MediaServer::lockoutText(qint64 lockoutMs, bool newCode)
{
    const qint64 minutes = std::max<qint64>(1, (lockoutMs + 59'999) / 60'000);
    const QString wait = minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
    return newCode ? QStringLiteral("Too many wrong codes — a new one is showing. Type this one on the phone in %1.").arg(wait)
                   : QStringLiteral("Too many wrong codes — type the code on the phone again in %1.").arg(wait);
}

void MediaServer::showLockout(qint64 lockoutMs, bool newCode)
{
    m_lockoutMessage = lockoutText(lockoutMs, newCode);
    m_afterLockout = newCode ? std::optional(QString::fromUtf8(kTooManyWrongCodes)) : std::nullopt;
    setLastError(m_lockoutMessage);
    m_lockoutTimer.start(int(lockoutMs));
}

void MediaServer::endLockoutMessage()
{
    // Only the message this lock-out put there; anything newer stays.
    if (m_lastError != m_lockoutMessage)
        return;
    setLastError(m_afterLockout);
    emit changed();
}

QString MediaServer::listenFailureText(QAbstractSocket::SocketError error, const QString& systemText, quint16 port)
{
    if (error == QAbstractSocket::AddressInUseError)
        return QStringLiteral("Port %1 is in use by another program. Quit that program, then turn the server on again.")
            .arg(port);
    return QStringLiteral("The server can't listen on port %1: %2").arg(port).arg(systemText);
}

void MediaServer::start()
{
    if (m_isRunning)
        return;
    // sendfile(2) has no MSG_NOSIGNAL: a phone that hangs up mid-file must not end the program.
    std::signal(SIGPIPE, SIG_IGN);

    setLastError(std::nullopt);
    m_paired.load();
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
        port = listener->serverPort();
    }
    if (!m_listeners.isEmpty()) {
        m_isRunning = true;
        m_port = m_listeners.first()->serverPort();
        // Only a server that holds its port touches the stream folder.
        takeStreamFolder();
        updateSleepAssertion();
    }
    makeNewCode();
    emit changed();
    if (m_isRunning)
        refreshAddresses();
}

void MediaServer::takeStreamFolder()
{
    if (m_options.streamFolder.isEmpty())
        return;
    const QString lockFile = m_options.streamFolder + QStringLiteral(".lock");
    QDir().mkpath(QFileInfo(m_options.streamFolder).path());
    // Whatever the folder holds while no live server holds the lock is left over from servers
    // that ended, however they ended, and goes; while another server lives, its streams stay.
    // Sessions start only from later requests, so the moment share() lets go is harmless.
    m_streamLock = ProcessLock::tryExclusive(lockFile);
    if (m_streamLock.isHeld()) {
        QDir(m_options.streamFolder).removeRecursively();
        m_streamLock.share();
    } else {
        m_streamLock = ProcessLock::shared(lockFile);
    }
}

void MediaServer::stop(const std::optional<QString>& reason)
{
    for (QTcpServer* listener : std::as_const(m_listeners)) {
        listener->close();
        listener->deleteLater();
    }
    m_listeners.clear();
    const bool wasRunning = m_isRunning;
    m_isRunning = false;
    m_port = 0;
    m_addresses.clear();
    stopSessions();
    m_streamLock.release();
    updateSleepAssertion(); // last: a system sleep waits for everything above
    if (reason)
        setLastError(reason);
    if (wasRunning || reason)
        emit changed();
}

void MediaServer::forgetAllPairings()
{
    const QString unavailable = QString::fromLatin1(KeychainStore::kUnavailableMessage);
    if (!m_paired.forgetAll())
        setLastError(unavailable);
    else if (m_lastError == unavailable)
        setLastError(std::nullopt); // the keyring answers again; other messages stay
    emit changed();
}

void MediaServer::acceptDescriptor(int descriptor)
{
    // Qt accepts with close-on-exec already; the descriptor comes blocking.
    int nonBlocking = 1;
    ::ioctl(descriptor, FIONBIO, &nonBlocking); // one call where F_GETFL and F_SETFL take two
    sockaddr_storage address{};
    socklen_t length = sizeof address;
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
    const bool admitted = PeerPolicy::isPrivatePeer(peer)
        && (m_connectionsPerPeer.value(key) < kMaxConnectionsPerPeer || makeRoom(key))
        && (m_connections.size() < kMaxConnections || makeRoom(QString()));
    if (!admitted) {
        ::close(descriptor);
        return;
    }
    auto* connection = new HttpConnection(descriptor, peer, m_options.timeouts, this);
    m_connections.insert(connection, HeldConnection{key, ++m_acceptCount, false});
    ++m_connectionsPerPeer[key];
    connect(connection, &HttpConnection::requestReceived, this,
            [this, connection](const QByteArray& bytes) { handleRequestData(connection, bytes); });
    connect(connection, &HttpConnection::closed, this, [this, connection] {
        const QString peerKey = m_connections.take(connection).peerKey;
        if (--m_connectionsPerPeer[peerKey] <= 0)
            m_connectionsPerPeer.remove(peerKey);
    });
}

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
    oldest->abort();
    return true;
}

void MediaServer::handleRequestData(HttpConnection* connection, const QByteArray& bytes)
{
    const std::optional<QString> text = utf8Text(bytes);
    const std::optional<HTTPRequest> request = text ? HTTPRequest::parse(*text) : std::nullopt;
    if (!request || !PeerPolicy::isAllowedHost(request->header(QStringLiteral("host")), m_options.machineName)) {
        sendResponse(connection, 400, "Bad request", kTextPlain);
        return;
    }
    if (isAuthorized(*request))
        m_connections[connection].paired = true; // no longer closed to make room
    route(*request, connection);
}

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
    if (!isAuthorized(request)) {
        sendResponse(connection, 401, PairingPage::html(false), kHtml,
                     {{QStringLiteral("Content-Security-Policy"), PairingPage::contentSecurityPolicy()}});
        return;
    }
    if (path == QLatin1String("/") || path == QLatin1String("/index.html")) {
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
        const auto found = request.query.find(QStringLiteral("path"));
        sendJSONText(connection, listJSON(found == request.query.end() ? QString() : found->second));
        return;
    }
    if (path == QLatin1String("/api/resume")) {
        sendJSON(connection, resumeJSON(request));
        return;
    }
    if (path == QLatin1String("/api/continue")) {
        sendJSON(connection, continueJSON());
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
        savePosition(request);
        sendJSON(connection, QJsonObject{{"ok", true}});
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
    if (path.startsWith(QLatin1String("/hls/"))) {
        serveStreamFile(path, connection);
        return;
    }
    sendResponse(connection, 404, "Not found", kTextPlain);
}

void MediaServer::handlePair(const HTTPRequest& request, HttpConnection* connection)
{
    const auto typed = request.query.find(QStringLiteral("code"));
    const std::map<QString, QString> policy{{QStringLiteral("Content-Security-Policy"), PairingPage::contentSecurityPolicy()}};
    if (typed == request.query.end()) {
        sendResponse(connection, 401, PairingPage::html(false), kHtml, policy);
        return;
    }
    const qint64 at = now();
    if (!m_throttle.admit(connection->peer(), at)) {
        sendResponse(connection, 401, PairingPage::html(true), kHtml, policy);
        return;
    }
    if (Pairing::codesMatch(typed->second, m_pairingCode)) {
        m_failedPairings = 0;
        const QString token = Pairing::makeToken();
        if (!m_paired.add(token))
            setLastError(QString::fromLatin1(KeychainStore::kUnavailableMessage));
        emit changed();
        sendResponse(connection, 302, {}, QStringLiteral("text/html"),
                     {{QStringLiteral("Location"), QStringLiteral("/")},
                      {QStringLiteral("Set-Cookie"), QString::fromLatin1(kCookieName) + u'=' + token
                                                         + QStringLiteral("; Max-Age=31536000; Path=/; SameSite=Lax; HttpOnly")}});
        return;
    }
    const std::optional<qint64> lockoutMs = m_throttle.recordWrong(connection->peer(), at);
    const bool newCode = ++m_failedPairings >= 5;
    if (newCode) {
        m_failedPairings = 0;
        makeNewCode();
    }
    // The computer never asks for a code the phone can't type yet: a lock-out says how long.
    if (lockoutMs)
        showLockout(*lockoutMs, newCode);
    else if (newCode)
        setLastError(QString::fromUtf8(kTooManyWrongCodes));
    if (newCode || lockoutMs)
        emit changed();
    sendResponse(connection, 401, PairingPage::html(true), kHtml, policy);
}

bool MediaServer::isAuthorized(const HTTPRequest& request) const
{
    // Only the cookie counts: a token in the query would leak through history and logs.
    const std::map<QString, QString> cookies = request.cookies();
    const auto found = cookies.find(QString::fromLatin1(kCookieName));
    return found != cookies.end() && m_paired.contains(found->second);
}

QStringList MediaServer::servedRoots() const
{
    return m_options.sources.servedRoots ? m_options.sources.servedRoots() : QStringList();
}

QStringList MediaServer::excludedRoots() const
{
    return m_options.sources.excludedRoots ? m_options.sources.excludedRoots() : QStringList();
}

served_paths::RealRoots MediaServer::realRoots() const
{
    return served_paths::RealRoots(servedRoots(), excludedRoots());
}

int MediaServer::openServable(const served_paths::RealRoots& roots, const QString& file,
                              const std::optional<QString>& copy)
{
    const int descriptor = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return -1;
    // What was opened, not what was checked: a link swapped in between can't lead out.
    const QString opened = served_paths::realPathOf(descriptor);
    const bool openedServable =
        copy ? !opened.isEmpty() && opened == served_paths::realPath(*copy) : roots.containsRealPath(opened);
    struct stat status {};
    if (!openedServable || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

std::optional<QString> MediaServer::resolve(const QString& path) const
{
    return realRoots().resolve(path);
}

void MediaServer::serveFile(const HTTPRequest& request, HttpConnection* connection)
{
    const auto notAvailable = [&] { sendResponse(connection, 404, "Not available", kTextPlain); };
    const auto requested = request.query.find(QStringLiteral("path"));
    if (requested == request.query.end()) {
        notAvailable();
        return;
    }
    // The request and what it opens are checked against the same roots.
    const served_paths::RealRoots roots = realRoots();
    const std::optional<QString> resolved = roots.resolve(requested->second);
    if (!resolved) {
        notAvailable();
        return;
    }
    const std::optional<QString> copy =
        m_options.sources.convertedCopy ? m_options.sources.convertedCopy(*resolved) : std::nullopt;
    const QString file = copy.value_or(*resolved);
    const PlaybackPlan plan = served_paths::playbackPlan(served_paths::extensionOf(file));
    if (plan.kind != PlaybackPlan::Kind::direct) {
        notAvailable();
        return;
    }
    const int descriptor = openServable(roots, file, copy);
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
        if (descriptor >= 0)
            ::close(descriptor);
        notAvailable();
        return;
    }
    const qint64 size = status.st_size;
    const std::optional<HTTPRequest::ByteRange> range = request.byteRange(size);
    std::map<QString, QString> headers{{QStringLiteral("Accept-Ranges"), QStringLiteral("bytes")}};
    qint64 start = 0;
    qint64 length = size;
    int status206 = 200;
    if (range) {
        start = range->start;
        length = range->end - range->start + 1;
        status206 = 206;
        headers[QStringLiteral("Content-Range")] = QStringLiteral("bytes %1-%2/%3").arg(range->start).arg(range->end).arg(size);
    }
    const std::optional<QByteArray> head = HTTPResponse::head(status206, plan.mimeType, length, headers);
    if (!head) {
        ::close(descriptor);
        connection->sendAndClose(HTTPResponse::internalErrorHead());
        return;
    }
    connection->sendFileAndClose(*head, descriptor, start, length);
}

QJsonObject MediaServer::rootsJSON() const
{
    QJsonArray roots;
    for (const QString& folder : servedRoots()) {
        const QString path = served_paths::standardForm(folder);
        roots.append(QJsonObject{{"name", lastComponent(path)}, {"path", path}});
    }
    const bool secure = m_options.sources.secureModeActive && m_options.sources.secureModeActive();
    QJsonArray addresses;
    for (const RemoteAccess::Address& address : m_addresses)
        addresses.append(QStringLiteral("http://%1:%2").arg(address.host).arg(m_port));
    return QJsonObject{{"roots", roots}, {"secure", secure}, {"addresses", addresses}};
}

QByteArray MediaServer::listJSON(const QString& requested) const
{
    if (requested.isEmpty())
        return jsonText(rootsJSON());
    // Every path of this answer is checked against the same roots, resolved once for it.
    const served_paths::RealRoots roots = realRoots();
    const std::optional<served_paths::RealRoots::Resolved> resolved = roots.resolveBoth(requested);
    const QByteArray notAvailable = QByteArrayLiteral(R"({"error":"Not available"})");
    if (!resolved)
        return notAvailable;
    // The folder is opened once, by the path the check resolved (no link left in it, and none
    // followed at its end), and what was opened is checked again and listed: a link flipped
    // after the check can't bring in names from outside.
    const int descriptor = ::open(QFile::encodeName(resolved->real).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return notAvailable;
    const QString openedReal = served_paths::realPathOf(descriptor);
    if (!roots.containsRealPath(openedReal)) {
        ::close(descriptor);
        return notAvailable;
    }

    struct Folder {
        QString name;
        QString path;
    };
    std::vector<Folder> folders;
    std::vector<FileFacts> files;
    const QString& folder = resolved->standard;
    const QString base = folder == QLatin1String("/") ? QString() : folder;
    const QString realBase = openedReal == QLatin1String("/") ? QString() : openedReal;
    for (const FolderEntry& entry : visibleEntries(descriptor)) {
        const QString& name = entry.name;
        // Listed only when the path rule of every route takes it, so each entry shown opens.
        const served_paths::RealRoots::Resolved named{base + u'/' + name, realBase + u'/' + name};
        const bool servable = entry.needsResolving ? roots.resolveBoth(named.standard).has_value() : roots.admits(named);
        if (!servable)
            continue;
        if (entry.isFolder) {
            folders.push_back({name, named.standard});
            continue;
        }
        const PlaybackPlan plan = served_paths::playbackPlan(served_paths::extensionOf(name));
        if (plan.kind == PlaybackPlan::Kind::unsupported)
            continue;
        files.push_back(fileFacts(named.standard, name, decode_tier::isVideo(decode_tier::forPath(name)), plan,
                                  trackInfo(named.standard)));
    }
    // The desktop's Files order; names equal in it ("a", "A") fall back to the plain order, and
    // names that differ only in composition to their lower-case code units.
    const auto byName = [](const auto& a, const auto& b) {
        if (const int order = path_order::finderCompare(a.name, b.name))
            return order < 0;
        if (const int order = path_order::plainCompare(a.name, b.name))
            return order < 0;
        if (const int order = a.name.toLower().compare(b.name.toLower()))
            return order < 0;
        return a.name < b.name;
    };
    std::stable_sort(folders.begin(), folders.end(), byName);
    std::stable_sort(files.begin(), files.end(), byName);

    const QString parentCandidate = served_paths::standardForm(folder + QStringLiteral("/.."));
    QString parent;
    if (folder == QLatin1String("/")) {
        // The top has no parent.
    } else if (resolved->real == folder) {
        // Named without a link on the way, the folder's parent is real as named: only the
        // roots decide.
        if (roots.containsRealPath(parentCandidate))
            parent = parentCandidate;
    } else {
        parent = roots.resolve(parentCandidate).value_or(QString());
    }

    // Written as the document writer would write the objects: keys in sorted order.
    JsonWriter json(1024 + 256 * qsizetype(files.size() + folders.size()));
    json.beginObject();
    json.key("files"_L1);
    json.beginArray();
    for (const FileFacts& file : files) {
        json.beginObject();
        json.member("contentType"_L1, file.contentType);
        json.member("converts"_L1, file.converts);
        json.member("duration"_L1, file.duration);
        json.member("kind"_L1, file.isVideo ? "video"_L1 : "audio"_L1);
        json.member("name"_L1, file.name);
        json.member("path"_L1, file.path);
        json.member("title"_L1, file.title);
        json.endObject();
    }
    json.endArray();
    json.key("folders"_L1);
    json.beginArray();
    for (const Folder& entry : folders) {
        json.beginObject();
        json.member("name"_L1, entry.name);
        json.member("path"_L1, entry.path);
        json.endObject();
    }
    json.endArray();
    json.member("name"_L1, lastComponent(folder));
    json.member("parent"_L1, parent);
    json.member("path"_L1, folder);
    json.endObject();
    return json.take();
}

std::optional<MediaServerSources::TrackInfo> MediaServer::trackInfo(const QString& path) const
{
    return m_options.sources.track ? m_options.sources.track(path) : std::nullopt;
}

MediaServer::FileFacts MediaServer::fileFacts(const QString& path, const QString& name, bool isVideo,
                                              const PlaybackPlan& plan,
                                              const std::optional<MediaServerSources::TrackInfo>& track) const
{
    const std::optional<QString> copy = m_options.sources.convertedCopy ? m_options.sources.convertedCopy(path) : std::nullopt;
    const PlaybackPlan sent = copy ? served_paths::playbackPlan(served_paths::extensionOf(*copy)) : plan;
    return FileFacts{
        name,
        path,
        isVideo,
        plan.kind == PlaybackPlan::Kind::converts && !copy,
        track ? track->title : QFileInfo(name).completeBaseName(),
        sent.kind == PlaybackPlan::Kind::direct ? sent.mimeType : QStringLiteral("application/vnd.apple.mpegurl"),
        track ? track->durationSeconds : 0,
    };
}

QJsonObject MediaServer::fileEntry(const FileFacts& facts) const
{
    return QJsonObject{
        {"name", facts.name},
        {"path", facts.path},
        {"kind", facts.isVideo ? "video" : "audio"},
        {"converts", facts.converts},
        {"title", facts.title},
        {"contentType", facts.contentType},
        {"duration", facts.duration},
    };
}

QJsonObject MediaServer::resumeJSON(const HTTPRequest& request) const
{
    const auto path = request.query.find(QStringLiteral("path"));
    const std::optional<QString> resolved = path == request.query.end() ? std::nullopt : resolve(path->second);
    if (!resolved || !m_options.sources.resumePosition)
        return QJsonObject{{"position", 0}};
    return QJsonObject{{"position", m_options.sources.resumePosition(*resolved).value_or(0)}};
}

QJsonObject MediaServer::continueJSON() const
{
    QJsonArray items;
    const QList<MediaServerSources::HistoryItem> history =
        m_options.sources.history ? m_options.sources.history() : QList<MediaServerSources::HistoryItem>();
    const served_paths::RealRoots roots = realRoots();
    for (const MediaServerSources::HistoryItem& item : history) {
        const std::optional<QString> resolved = roots.resolve(item.trackID);
        if (!resolved || !QFileInfo(*resolved).isFile())
            continue;
        const QString name = QFileInfo(item.trackID).fileName();
        const PlaybackPlan plan = served_paths::playbackPlan(served_paths::extensionOf(name));
        if (plan.kind == PlaybackPlan::Kind::unsupported)
            continue;
        const std::optional<MediaServerSources::TrackInfo> track = trackInfo(item.trackID);
        const double duration = track ? track->durationSeconds : 0;
        const std::optional<double> stored =
            m_options.sources.resumePosition ? m_options.sources.resumePosition(item.trackID) : std::nullopt;
        const double position = stored.value_or(item.positionSeconds);
        if (!std::isfinite(position) || !std::isfinite(duration) || duration < 600 || position < 30
            || duration - position < 120)
            continue;
        QJsonObject entry = fileEntry(fileFacts(item.trackID, name, item.isVideo, plan, track));
        entry.insert("position", position);
        items.append(entry);
    }
    return QJsonObject{{"items", items}};
}

QJsonObject MediaServer::radioJSON() const
{
    if (m_options.sources.secureModeActive && m_options.sources.secureModeActive())
        return QJsonObject{{"radio", QJsonArray()}, {"secure", true}};
    QJsonArray radio;
    if (m_options.sources.stations) {
        for (const MediaServerSources::Station& station : m_options.sources.stations())
            radio.append(QJsonObject{{"id", station.id}, {"name", station.name}, {"url", station.url},
                                     {"favourite", station.isFavourite}});
    }
    return QJsonObject{{"radio", radio}, {"secure", false}};
}

void MediaServer::savePosition(const HTTPRequest& request)
{
    const auto path = request.query.find(QStringLiteral("path"));
    const auto t = request.query.find(QStringLiteral("t"));
    if (path == request.query.end() || t == request.query.end() || !m_options.sources.setResume)
        return;
    const std::optional<double> position = parseNumber(t->second);
    // Keyed by the standard form, so "/m//a.mp4" and "/m/x/../a.mp4" reach the entry of "/m/a.mp4".
    const std::optional<QString> resolved = position ? resolve(path->second) : std::nullopt;
    if (!resolved)
        return;
    const std::optional<MediaServerSources::TrackInfo> track =
        m_options.sources.track ? m_options.sources.track(*resolved) : std::nullopt;
    m_options.sources.setResume(*resolved, *position, track ? track->durationSeconds : 0);
}

void MediaServer::startStream(const HTTPRequest& request, HttpConnection* connection)
{
    const auto notAvailable = [&] { sendResponse(connection, 404, "Not available", kTextPlain); };
    const auto requested = request.query.find(QStringLiteral("path"));
    // The request and what it opens are checked against the same roots.
    const served_paths::RealRoots roots = realRoots();
    const std::optional<QString> resolved = requested == request.query.end() ? std::nullopt : roots.resolve(requested->second);
    if (!resolved) {
        notAvailable();
        return;
    }
    if (m_options.sources.convertedCopy && m_options.sources.convertedCopy(*resolved)) {
        const QString location = QStringLiteral("/file?path=") + QString::fromLatin1(QUrl::toPercentEncoding(*resolved));
        sendResponse(connection, 302, {}, kTextPlain, {{QStringLiteral("Location"), location}});
        return;
    }
    if (served_paths::playbackPlan(served_paths::extensionOf(*resolved)).kind != PlaybackPlan::Kind::converts) {
        notAvailable();
        return;
    }
    const std::optional<QString> ffmpeg = m_options.sources.locateFfmpeg ? m_options.sources.locateFfmpeg() : std::nullopt;
    const std::optional<QString> ffprobe =
        m_options.sources.locateFfprobe ? m_options.sources.locateFfprobe() : std::nullopt;
    if (!ffmpeg || !ffprobe) {
        sendResponse(connection, 503,
                     QStringLiteral("This file needs the ffmpeg engine — install it on the computer (status bar → Tools).").toUtf8(),
                     kTextPlain);
        return;
    }
    const auto t = request.query.find(QStringLiteral("t"));
    const std::optional<double> parsed = t == request.query.end() ? std::nullopt : parseNumber(t->second);
    const double start = parsed && std::isfinite(*parsed) ? *parsed : 0;

    // ffprobe and ffmpeg read what was opened here, whatever the name points at later.
    const int descriptor = openServable(roots, *resolved);
    if (descriptor < 0) {
        notAvailable();
        return;
    }
    stopSessions(); // one conversion at a time
    auto* session = new HLSSession(*resolved, std::make_shared<OpenedFile>(descriptor), start, m_options.streamFolder,
                                   m_options.streamIdleMs, this);
    m_sessions.insert(session->id(), session);
    connect(session, &HLSSession::idleStopped, this, [this, session] {
        if (m_sessions.value(session->id()) == session)
            m_sessions.remove(session->id());
        session->deleteLater();
    });
    session->start(*ffmpeg, *ffprobe);
    sendResponse(connection, 302, {}, kTextPlain,
                 {{QStringLiteral("Location"), QStringLiteral("/hls/") + session->id() + QStringLiteral("/index.m3u8")}});
}

void MediaServer::serveStreamFile(const QString& path, HttpConnection* connection)
{
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    HLSSession* session = pieces.size() == 3 ? m_sessions.value(pieces[1]) : nullptr;
    if (!session) {
        sendResponse(connection, 404, "Session gone", kTextPlain);
        return;
    }
    const QString name = pieces[2];
    const QByteArray converting = QStringLiteral("Converting…").toUtf8();
    if (name.contains(u'/') || name.contains(QLatin1String(".."))) {
        sendResponse(connection, 503, converting, kTextPlain);
        return;
    }
    session->resetIdleTimer();
    if (session->hasFailed()) {
        sendResponse(connection, 500, QByteArray(kConversionFailed), kTextPlain);
        return;
    }
    QFile file(session->directory() + u'/' + name);
    if (!file.open(QIODevice::ReadOnly)) {
        sendResponse(connection, 503, converting, kTextPlain);
        return;
    }
    sendResponse(connection, 200, file.readAll(), served_paths::mimeType(served_paths::extensionOf(name)));
}

void MediaServer::stopSessions()
{
    for (HLSSession* session : std::as_const(m_sessions)) {
        session->stop();
        session->deleteLater();
    }
    m_sessions.clear();
}

QByteArray MediaServer::jsonText(const QJsonObject& object)
{
    // "/" only ever stands inside strings in JSON text, so escaping every one is safe; it
    // keeps a path from closing a script element should the text ever be embedded.
    QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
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
    const std::optional<QByteArray> head = HTTPResponse::head(status, contentType, body.size(), headers);
    if (!head) {
        connection->sendAndClose(HTTPResponse::internalErrorHead());
        return;
    }
    connection->sendAndClose(*head, body);
}

} // namespace varnel
