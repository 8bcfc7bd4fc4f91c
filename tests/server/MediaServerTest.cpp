// The server over loopback: routes, pairing and its limits, who may connect, and how
// requests are read.
#include "MediaServerFixture.h"

#include "server/PairedDevices.h"
#include "server/ServerKeychain.h"
#include "support/TestTools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

namespace varnel::test {
namespace {

using MediaServerRoutes = MediaServerFixture;

TEST_F(MediaServerRoutes, OpenRoutesAnswerWithoutATokenAndTheRestAsksForPairing)
{
    start();
    const ServerAnswer roots = get(port(), "/api/roots");
    EXPECT_EQ(roots.status, 401);
    EXPECT_EQ(roots.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_TRUE(roots.body.contains("Pair this device"));
    EXPECT_FALSE(roots.body.contains("didn't match"));
    EXPECT_TRUE(roots.header("Content-Security-Policy").contains("frame-ancestors 'none'"));
    EXPECT_EQ(get(port(), "/").status, 401);
    EXPECT_EQ(get(port(), "/pair").status, 401);
    EXPECT_EQ(get(port(), "/pair?other=1").body, roots.body);
    const ServerAnswer icon = get(port(), "/icon.png");
    EXPECT_NE(icon.status, 401);
}

TEST_F(MediaServerRoutes, PairedCookieOpensTheRoutesAndPathsMatchExactly)
{
    start();
    const QString cookie = pair();
    const ServerAnswer roots = get(port(), "/api/roots", cookie);
    ASSERT_EQ(roots.status, 200);
    EXPECT_EQ(roots.header("Content-Type"), "application/json; charset=utf-8");
    const QJsonObject object = QJsonDocument::fromJson(roots.body).object();
    EXPECT_EQ(object["roots"].toArray().first()["path"].toString(), media);
    EXPECT_FALSE(object["secure"].toBool());

    for (const char* target : {"/API/ROOTS", "/api/roots/", "/hlsx", "/nothing", "/Index.html"}) {
        const ServerAnswer answer = get(port(), target, cookie);
        EXPECT_EQ(answer.status, 404) << target;
        EXPECT_EQ(answer.body, "Not found") << target;
    }
    // HEAD gets GET's head alone; a route that would change something is no route for HEAD,
    // and other methods get 405.
    struct Case {
        QByteArray method;
        QByteArray target;
        int status;
        QString allow;
    };
    temp.write("media/clip.mp4", QByteArray(5000, 'x'));
    temp.write("media/film.mkv", "mkv");
    const QByteArray clip = "/file?path=" + QUrl::toPercentEncoding(media + "/clip.mp4");
    const QByteArray film = "/hls?path=" + QUrl::toPercentEncoding(media + "/film.mkv");
    const Case cases[] = {
        {"HEAD", "/api/roots", 200, {}},
        {"head", clip, 200, {}},
        {"HEAD", "/nothing", 404, {}},
        {"HEAD", film, 405, "GET"},
        {"HEAD", "/api/position?path=x&t=40", 405, "GET"},
        {"HEAD", "/pair?code=000000", 405, "GET"},
        {"HEAD", "/hls", 405, "GET"},
        {"head", "/api/position", 405, "GET"},
        {"POST", "/api/roots", 405, "GET, HEAD"},
        {"DELETE", clip, 405, "GET, HEAD"},
        {"delete", "/api/position?path=x&t=40", 405, "GET"},
        {"PUT", film, 405, "GET"},
        {"OPTIONS", "/", 405, "GET, HEAD"},
    };
    for (const Case& c : cases) {
        const QByteArray request = c.method + " " + c.target + " HTTP/1.1\r\nCookie: " + cookie.toUtf8() + "\r\n\r\n";
        const ServerAnswer answer = exchange(port(), {request});
        EXPECT_EQ(answer.status, c.status) << c.method.constData() << " " << c.target.constData();
        EXPECT_EQ(answer.header("Allow"), c.allow) << c.method.constData() << " " << c.target.constData();
        if (c.status == 405) {
            // A refusal of a HEAD is a head too: the length of the text a GET would carry, no body.
            const bool isHead = c.method.toUpper() == "HEAD";
            EXPECT_EQ(answer.header("Content-Length"), "18") << c.method.constData() << " " << c.target.constData();
            EXPECT_EQ(answer.body, isHead ? QByteArray() : QByteArray("Method not allowed"))
                << c.method.constData() << " " << c.target.constData();
            continue;
        }
        const ServerAnswer asGet = get(port(), QString::fromUtf8(c.target), cookie);
        EXPECT_TRUE(answer.body.isEmpty()) << c.target.constData();
        EXPECT_EQ(answer.header("Content-Length").toLongLong(), asGet.body.size()) << c.target.constData();
        EXPECT_EQ(answer.header("Content-Type"), asGet.header("Content-Type")) << c.target.constData();
    }
    EXPECT_TRUE(server->sessions().isEmpty()); // HEAD started no conversion
}

TEST_F(MediaServerRoutes, UnreadableRequestsGetBadRequest)
{
    start();
    const QList<QByteArray> requests{"\xff\xfe GET / HTTP/1.1\r\n\r\n", "GET\r\n\r\n", "GET /a%zz HTTP/1.1\r\n\r\n"};
    for (const QByteArray& request : requests) {
        const ServerAnswer answer = exchange(port(), {request});
        EXPECT_EQ(answer.status, 400) << request.toStdString();
        EXPECT_EQ(answer.body, "Bad request");
    }
    // A client that ends its sending without a byte still gets its answer.
    EXPECT_EQ(exchange(port(), {}, true).status, 400);
}

TEST_F(MediaServerRoutes, OnlyTheCookieAuthorises)
{
    start();
    const QString cookie = pair();
    const QString token = cookie.mid(cookie.indexOf(u'=') + 1);
    EXPECT_EQ(get(port(), "/api/roots?token=" + token).status, 401);
    EXPECT_EQ(get(port(), "/api/roots?token=" + token, "varnel_token=wrong").status, 401);
    EXPECT_EQ(get(port(), "/api/roots", "other=1; " + cookie).status, 200);
    EXPECT_EQ(get(port(), "/api/roots", "varnel_token=" + token.toLower()).status, 401);
}

TEST_F(MediaServerRoutes, HostHeadersThatCouldBeRebindingAreRefused)
{
    start();
    const QString cookie = pair();
    const std::pair<const char*, int> cases[] = {
        {"127.0.0.1:8787", 200},    {"[::1]:8787", 200}, {"192.168.1.9", 200}, {"localhost:8787", 200},
        {"studio.local", 200},      {"box.tail1234.ts.net", 200}, {"STUDIO", 200},
        {"evil.example.com", 400},  {"studio.example", 400}, {"127.0.0.1.nip.io", 400},
    };
    for (const auto& [host, status] : cases) {
        const QByteArray request = "GET /api/roots HTTP/1.1\r\nHost: " + QByteArray(host) + "\r\nCookie: " + cookie.toUtf8() + "\r\n\r\n";
        EXPECT_EQ(exchange(port(), {request}).status, status) << host;
    }
    EXPECT_EQ(exchange(port(), {"GET /api/roots HTTP/1.1\r\nCookie: " + cookie.toUtf8() + "\r\n\r\n"}).status, 200);
}

TEST_F(MediaServerRoutes, RequestSplitAcrossSendsKeepsItsCookie)
{
    start();
    const QString cookie = pair();
    const ServerAnswer answer = exchange(port(), {"GET /api/roots HTTP/1.1\r\nHost: 127.0.0.1\r\n",
                                                  "Cookie: " + cookie.toUtf8() + "\r\n", "\r\n"});
    EXPECT_EQ(answer.status, 200);
    // Bare line feeds end the head too, but make one long request line: no cookie is seen.
    EXPECT_EQ(exchange(port(), {"GET /api/roots HTTP/1.1\nCookie: " + cookie.toUtf8() + "\n\n"}).status, 401);
}

TEST_F(MediaServerRoutes, BytesAfterTheHeadNeverCostTheAnswer)
{
    start();
    const QByteArray manifest = get(port(), "/manifest.webmanifest").body;
    ASSERT_FALSE(manifest.isEmpty());
    const QByteArray head = "GET /manifest.webmanifest HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const QByteArray trailing(256 * 1024, 'x'); // more than one read takes, left unread by the route
    for (const bool endSending : {false, true}) {
        const ServerAnswer answer = exchange(port(), {head + trailing, trailing}, endSending);
        EXPECT_EQ(answer.status, 200) << endSending;
        EXPECT_EQ(answer.body, manifest) << endSending;
    }
}

// Another program on the port, on both protocols or on IPv4 alone (as "python3 -m
// http.server" holds it): the server shows IPv4 addresses only, so it stays off either way and
// listens on nothing, IPv6 included.
TEST_F(MediaServerRoutes, PortInUseLeavesTheServerStoppedWithTheReason)
{
    for (const bool heldOnIPv6 : {true, false}) {
        SCOPED_TRACE(heldOnIPv6 ? "held on both" : "held on IPv4");
        QTcpServer holder;
        ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
        const quint16 heldPort = holder.serverPort();
        QTcpServer holder6;
        if (heldOnIPv6 && !holder6.listen(QHostAddress::AnyIPv6, heldPort))
            continue; // no IPv6 here, or the port is taken there: the IPv4 case still runs
        options.port = heldPort;
        server = std::make_unique<MediaServer>(options);
        server->start();
        EXPECT_FALSE(server->isRunning());
        EXPECT_EQ(server->port(), 0);
        EXPECT_TRUE(server->addresses().isEmpty());
        EXPECT_EQ(server->lastError(), QStringLiteral("Port %1 is in use by another program. Quit that program, then "
                                                      "turn the server on again.").arg(heldPort));
        if (!heldOnIPv6) {
            QTcpServer probe6; // takes the port on IPv6 only when nothing listens there
            EXPECT_TRUE(probe6.listen(QHostAddress::AnyIPv6, heldPort) || probe6.serverError() != QAbstractSocket::AddressInUseError)
                << probe6.errorString().toStdString();
        }
        server.reset();
    }
}

TEST_F(MediaServerRoutes, StartingWhileRunningKeepsTheCodeAndARestartMakesANewOne)
{
    start();
    const QString code = server->pairingCode();
    EXPECT_EQ(code.size(), 6);
    server->start();
    EXPECT_EQ(server->pairingCode(), code);
    server->stop(QStringLiteral("The computer went to sleep."));
    EXPECT_FALSE(server->isRunning());
    EXPECT_EQ(server->lastError(), "The computer went to sleep.");
    server->start();
    EXPECT_TRUE(server->isRunning());
    EXPECT_FALSE(server->lastError().has_value());
    EXPECT_EQ(server->pairingCode().size(), 6);
}

using MediaServerPeers = MediaServerFixture;

TEST_F(MediaServerPeers, PublicPeersAreClosedUnanswered)
{
    QHostAddress standIn;
    options.peerOf = [&](const QHostAddress&) { return standIn; };
    start();
    const std::pair<const char*, bool> cases[] = {
        {"8.8.8.8", false},        {"::ffff:8.8.8.8", false}, {"2001:db8::1", false}, {"172.32.0.1", false},
        {"192.168.4.2", true},     {"::ffff:10.1.2.3", true}, {"100.101.102.103", true}, {"fd7a:115c::1", true},
        {"fe80::1", true},         {"127.0.0.1", true},
    };
    for (const auto& [address, answered] : cases) {
        standIn = QHostAddress(QString::fromLatin1(address));
        EXPECT_EQ(get(port(), "/api/roots").answered, answered) << address;
    }
}

TEST_F(MediaServerPeers, IdleConnectionsTimeOutWhileRequestsAreStillAnswered)
{
    // Each idle connection seems to come from a peer of its own, so only the total counts;
    // `accepted` counts the connections the server took.
    int accepted = 0;
    options.peerOf = [&](const QHostAddress&) { return QHostAddress(quint32(0x0A000000 + ++accepted)); };
    options.timeouts.readMs = 5000;
    start();
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int index = 0; index < 200; ++index) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QStringLiteral("127.0.0.1"), port());
    }
    // Some may have timed out already on a busy machine; all of them were taken.
    ASSERT_TRUE(waitFor([&] { return accepted >= 200; })) << accepted;
    EXPECT_EQ(get(port(), "/api/roots").status, 401);
    // Each idle one is answered 400 and closed once its reading time is up.
    ASSERT_TRUE(waitFor([&] { return server->openConnections() == 0; }));
    for (const auto& socket : idle)
        EXPECT_TRUE(waitFor([&] { return socket->state() == QAbstractSocket::UnconnectedState; }));
}

// Slow connections that never finish their request head, each from the peer `peerOf` gives
// the next accept; returns once the server has taken `count` more.
class MediaServerCrowd : public MediaServerFixture {
protected:
    void SetUp() override
    {
        options.timeouts.readMs = 600'000; // only making room frees a place, never the clock
        options.peerOf = [this](const QHostAddress&) {
            ++accepted;
            return nextPeer;
        };
        start();
        cookie = pair();
    }
    void crowd(const QHostAddress& peer, int count)
    {
        nextPeer = peer;
        const int before = accepted;
        for (int index = 0; index < count; ++index) {
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->connectToHost(QStringLiteral("127.0.0.1"), port());
            held.back()->write("G"); // one byte of a head that never ends
        }
        ASSERT_TRUE(waitFor([&] { return accepted >= before + count; })) << accepted;
    }
    ServerAnswer getFrom(const QHostAddress& peer, const QString& withCookie)
    {
        nextPeer = peer;
        return get(port(), "/api/roots", withCookie);
    }

    int accepted = 0;
    QHostAddress nextPeer{QHostAddress::LocalHost};
    QString cookie;
    std::vector<std::unique_ptr<QTcpSocket>> held;
};

TEST_F(MediaServerCrowd, NineAddressesNeverKeepAPairedPhoneOut)
{
    for (quint32 host = 1; host <= 9; ++host)
        crowd(QHostAddress(0x0A000000 + host), MediaServer::kMaxConnectionsPerPeer);
    EXPECT_EQ(server->openConnections(), MediaServer::kMaxConnections);
    // The oldest stranger is closed to make room; the phone's request is answered.
    EXPECT_EQ(getFrom(QHostAddress(QStringLiteral("192.168.1.20")), cookie).status, 200);
    EXPECT_LE(server->openConnections(), MediaServer::kMaxConnections);
    EXPECT_TRUE(waitFor([&] {
        return std::any_of(held.begin(), held.end(),
                           [](const auto& socket) { return socket->state() == QAbstractSocket::UnconnectedState; });
    }));
}

TEST_F(MediaServerCrowd, OnePeerIsAnIPv4AddressOrAnIPv6SlashSixtyFour)
{
    const int cap = MediaServer::kMaxConnectionsPerPeer;
    struct Case {
        const char* first;
        const char* second; // more connections from here count with the first's
        bool samePeer;
    };
    const Case cases[] = {
        {"fd00:1:2:3::1", "fd00:1:2:3:ffff::2", true},
        {"fd00:1:2:3::1", "fd00:1:2:4::1", false},
        {"10.0.0.1", "10.0.0.2", false},
    };
    for (const Case& c : cases) {
        const int before = server->openConnections();
        crowd(QHostAddress(QString::fromLatin1(c.first)), cap);
        crowd(QHostAddress(QString::fromLatin1(c.second)), 8);
        EXPECT_TRUE(waitFor([&] { return server->openConnections() == before + (c.samePeer ? cap : cap + 8); }))
            << c.first << " " << c.second << ": " << server->openConnections();
        // A request from a full peer makes room among that peer's strangers.
        EXPECT_EQ(getFrom(QHostAddress(QString::fromLatin1(c.second)), {}).status, 401) << c.second;
        for (auto& socket : held)
            socket->abort();
        held.clear();
        ASSERT_TRUE(waitFor([&] { return server->openConnections() == 0; }));
    }
}

using MediaServerPairing = MediaServerFixture;

TEST_F(MediaServerPairing, CorrectCodeSetsTheCookieAndPairsMoreDevices)
{
    start();
    const QString code = server->pairingCode();
    const ServerAnswer answer = get(port(), "/pair?code=" + code.toLower().insert(3, u'-'));
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.header("Location"), "/");
    EXPECT_EQ(answer.header("Content-Length"), "0");
    const QString cookie = answer.header("Set-Cookie");
    EXPECT_TRUE(QRegularExpression("^varnel_token=[A-Za-z0-9_-]{43}; Max-Age=31536000; Path=/; SameSite=Lax; HttpOnly$")
                    .match(cookie)
                    .hasMatch())
        << cookie.toStdString();
    EXPECT_EQ(server->pairedDevices(), 1);
    pair();
    EXPECT_EQ(server->pairedDevices(), 2);
    EXPECT_EQ(server->pairingCode(), code);

    // The keyring holds the two tokens' digests, sorted, and never a token.
    const KeychainRead stored = keychain.read(server_keychain::kPairedDevicesAccount);
    ASSERT_TRUE(stored.found());
    const QJsonArray digests = QJsonDocument::fromJson(stored.value.toUtf8()).array();
    ASSERT_EQ(digests.size(), 2);
    EXPECT_LT(digests[0].toString(), digests[1].toString());
    EXPECT_FALSE(stored.value.contains(cookie.mid(13, 43)));

    // A new server (a restart of the application) knows the devices.
    const QString first = cookie.left(cookie.indexOf(u';'));
    server = std::make_unique<MediaServer>(options);
    server->start();
    EXPECT_EQ(server->pairedDevices(), 2);
    EXPECT_EQ(get(port(), "/api/roots", first).status, 200);
    server->forgetAllPairings();
    EXPECT_EQ(server->pairedDevices(), 0);
    EXPECT_EQ(get(port(), "/api/roots", first).status, 401);
    EXPECT_FALSE(keychain.read(server_keychain::kPairedDevicesAccount).found());
}

TEST_F(MediaServerPairing, FiveWrongCodesMakeANewCode)
{
    // Each wrong code from a source of its own, so only the server-wide count is at work.
    int next = 0;
    options.peerOf = [&](const QHostAddress&) { return QHostAddress(quint32(0xC0A80000 + ++next)); };
    start();
    const QString first = server->pairingCode();
    for (int attempt = 1; attempt <= 4; ++attempt) {
        const ServerAnswer answer = get(port(), "/pair?code=");
        EXPECT_EQ(answer.status, 401);
        EXPECT_TRUE(answer.body.contains("That code didn't match. Check the computer and try again."));
    }
    EXPECT_EQ(server->pairingCode(), first);
    get(port(), "/pair?code=WRONG1");
    const QString second = server->pairingCode();
    EXPECT_NE(second, first);
    EXPECT_EQ(server->lastError(), MediaServer::kTooManyWrongCodes);
    get(port(), "/pair?code=WRONG2");
    EXPECT_EQ(server->pairingCode(), second);
    EXPECT_EQ(get(port(), "/pair?code=" + second).status, 302);
    EXPECT_EQ(server->lastError(), MediaServer::kTooManyWrongCodes); // pairing doesn't clear it
    server->forgetAllPairings();
    EXPECT_EQ(server->lastError(), MediaServer::kTooManyWrongCodes); // nor does forgetting
}

// The computer never asks for a code the phone can't type yet: while the phone that guessed
// is locked out, the message says for how long.
TEST_F(MediaServerPairing, ASourceThatGuessesIsLockedOutForLongerEachTimeAndTheComputerSaysSo)
{
    start();
    const auto wrong = [&] { return get(port(), "/pair?code=AAAAAA"); };
    for (int attempt = 0; attempt < 5; ++attempt)
        wrong();
    EXPECT_EQ(server->lastError(),
              "Too many wrong codes — a new one is showing. Type this one on the phone in 1 minute.");
    // Locked out: even the right code is not looked at.
    EXPECT_EQ(get(port(), "/pair?code=" + server->pairingCode()).status, 401);
    clock += 60'000;
    EXPECT_EQ(get(port(), "/pair?code=" + server->pairingCode()).status, 302);
    for (int attempt = 0; attempt < 5; ++attempt)
        wrong();
    EXPECT_EQ(server->lastError(),
              "Too many wrong codes — a new one is showing. Type this one on the phone in 2 minutes.");
    clock += 60'000;
    EXPECT_EQ(get(port(), "/pair?code=" + server->pairingCode()).status, 401); // now 120 s
    clock += 60'000;
    EXPECT_EQ(get(port(), "/pair?code=" + server->pairingCode()).status, 302);
}

TEST_F(MediaServerPairing, GuessesFromOtherSourcesNeverKeepTheRightCodeOut)
{
    int next = 0;
    options.peerOf = [&](const QHostAddress&) { return QHostAddress(quint32(0xC0A80000 + next / 5)); };
    start();
    // Six sources, five wrong codes each, all within a minute.
    for (next = 0; next < 30; ++next)
        get(port(), "/pair?code=ZZZZZZ");
    EXPECT_EQ(get(port(), "/pair?code=" + server->pairingCode()).status, 302);
}

TEST_F(MediaServerPairing, ACodeLastsUntilTheServerRestarts)
{
    start();
    const QString code = server->pairingCode();
    clock += 24 * 60 * 60 * 1000;
    EXPECT_EQ(get(port(), "/pair?code=" + code).status, 302);
    EXPECT_EQ(server->pairingCode(), code);
}

TEST_F(MediaServerPairing, AnUnreadableKeyringIsNeverWrittenOver)
{
    keychain.save(QStringLiteral("[\"kept\"]"), server_keychain::kPairedDevicesAccount);
    keychain.setFailing(true);
    start();
    EXPECT_EQ(server->lastError(), KeychainStore::kUnavailableMessage);
    keychain.setFailing(false);
    // Pairing still works for this run, but the stored item stays as it was.
    const QString cookie = pair();
    EXPECT_EQ(get(port(), "/api/roots", cookie).status, 200);
    EXPECT_EQ(keychain.read(server_keychain::kPairedDevicesAccount).value, "[\"kept\"]");

    keychain.setFailing(true);
    server->forgetAllPairings();
    EXPECT_EQ(server->lastError(), KeychainStore::kUnavailableMessage);
    EXPECT_EQ(get(port(), "/api/roots", cookie).status, 401);
}

TEST(PairedDevicesStore, ItemsThatAreNoArrayOfStringsLoadAsNoDevices)
{
    InMemoryKeychain keychain;
    PairedDevices devices(keychain);
    for (const QByteArray& item : QList<QByteArray>{"{}", "[1]", "[\"a\",2]", "not json", "\xff"}) {
        keychain.setRawItem(server_keychain::kPairedDevicesAccount, item);
        devices.load();
        EXPECT_EQ(devices.count(), 0) << item.toStdString();
    }
    EXPECT_EQ(PairedDevices::encode({"b", "a"}), "[\"a\",\"b\"]");
}

} // namespace
} // namespace varnel::test
