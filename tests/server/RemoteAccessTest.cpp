/*
 * Checks how the server's reachable addresses are chosen, first through the plain range and scan
 * functions, then on a running server. The last test follows the addresses from the interface list
 * to the /api/roots answer, and on to stop(), which empties them.
 */
#include "MediaServerFixture.h"

#include "server/RemoteAccess.h"
#include "support/TestTools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace varnel::test {
namespace {

using namespace RemoteAccess;

TEST(RemoteAccessRanges, MeshAndLinkLocalHosts)
{
    const std::tuple<const char*, bool, bool> cases[] = {
        {"100.64.0.1", true, false},  {"100.127.255.255", true, false}, {"100.128.0.1", false, false},
        {"100.63.0.1", false, false}, {"169.254.3.4", false, true},     {"169.253.0.1", false, false},
        {"100.70.1", false, false},   {"100..70.1.1", true, false},     {"100.70.1.1.5", false, false},
        {"", false, false},
    };
    for (const auto& [host, mesh, linkLocal] : cases) {
        EXPECT_EQ(isMeshHost(host), mesh) << host;
        EXPECT_EQ(isLinkLocalHost(host), linkLocal) << host;
    }
}

TEST(RemoteAccessScan, HomeAddressesFirstThenTheMesh)
{
    QList<InterfaceAddress> interfaces = parseInterfaceList(
        "tailscale0=100.101.102.103,wlp2s0=192.168.1.9,eth0=192.168.1.10,enp3s0=192.168.1.10,tun0=10.0.0.5,"
        "eth1=100.70.1.1,en0=169.254.3.4,tailscale1=100.128.0.1,docker0=172.17.0.1,bad,=1.2.3.4");
    // Each of these three has a private address and an ordinary-looking name, so only its flags
    // can keep it out.
    interfaces.append({"eth9", "10.1.1.1", false});             // down
    interfaces.append({"enlo", "10.2.2.2", true, true});        // loopback
    interfaces.append({"wlppp", "10.3.3.3", true, false, true}); // point-to-point
    const QList<Address> expected{{"192.168.1.10", Reach::lan}, {"192.168.1.9", Reach::lan},
                                  {"100.101.102.103", Reach::mesh}};
    EXPECT_EQ(servedAddresses(interfaces), expected);
}

using ServerAddresses = MediaServerFixture;

TEST_F(ServerAddresses, RunningServerListsAndChecksItsAddresses)
{
    // Set before start(), so the server lists these two addresses instead of the machine's real
    // ones.
    ScopedEnv env("VARNEL_TEST_INTERFACES", "eth0=127.0.0.2,tailscale0=100.101.1.2");
    start();
    ASSERT_EQ(server->addresses().size(), 2);
    EXPECT_TRUE(server->hasMeshAddress());
    // Both probes reach the server (it listens on every IPv4 address): nothing blocks it.
    ASSERT_TRUE(waitFor([&] { return !server->isCheckingReach(); }));
    EXPECT_FALSE(server->blockedByFirewall());
    const QString cookie = pair();
    const QJsonArray addresses = QJsonDocument::fromJson(get(port(), "/api/roots", cookie).body).object()["addresses"].toArray();
    ASSERT_EQ(addresses.size(), 2);
    // The home address leads here as well, and the URL carries the port the server is actually
    // listening on.
    EXPECT_EQ(addresses[0].toString(), QStringLiteral("http://127.0.0.2:%1").arg(port()));
    server->stop();
    EXPECT_TRUE(server->addresses().isEmpty());
}

} // namespace
} // namespace varnel::test
