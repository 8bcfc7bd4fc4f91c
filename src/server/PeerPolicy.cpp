/*
 * Judges a peer by its address and a request by its Host header, and gives the key a peer is
 * counted under. Both address functions try toIPv4Address() first, so an IPv4-mapped IPv6 address
 * is handled as IPv4 and never reaches the IPv6 code. The host check works on the text alone and
 * looks up no name.
 */
#include "server/PeerPolicy.h"

#include <algorithm>
#include <array>
#include <utility>

namespace varnel::PeerPolicy {

QString peerKey(const QHostAddress& peer)
{
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    Q_IPV6ADDR bytes = peer.toIPv6Address();
    // Clearing the last 8 bytes gives a whole prefix one key: fe80::5 and fe80::9 both become
    // "fe80::/64". Rebuilding the address from bytes also drops any scope id.
    std::fill(bytes.c + 8, bytes.c + 16, 0);
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

bool isPrivatePeer(const QHostAddress& peer)
{
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    if (isV4) {
        constexpr std::array<std::pair<quint32, int>, 6> ranges{{
            {0x7F000000, 8},  // 127/8
            {0x0A000000, 8},  // 10/8
            {0xAC100000, 12}, // 172.16/12
            {0xC0A80000, 16}, // 192.168/16
            {0xA9FE0000, 16}, // 169.254/16
            {0x64400000, 10}, // 100.64/10
        }};
        for (const auto& [base, bits] : ranges) {
            const quint32 mask = ~quint32(0) << (32 - bits);
            if ((v4 & mask) == base)
                return true;
        }
        return false;
    }
    // A null address is neither IPv4 nor IPv6 and is refused here.
    if (peer.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    if (peer.isEqual(QHostAddress::LocalHostIPv6, QHostAddress::StrictConversion))
        return true;
    const Q_IPV6ADDR bytes = peer.toIPv6Address();
    const bool linkLocal = bytes.c[0] == 0xFE && (bytes.c[1] & 0xC0) == 0x80; // fe80::/10
    const bool uniqueLocal = (bytes.c[0] & 0xFE) == 0xFC;                     // fc00::/7
    return linkLocal || uniqueLocal;
}

namespace {

// The host without a port: "[::1]:8787" → "::1", "a.local:8787" → "a.local".
QString hostWithoutPort(const QString& host)
{
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        // An unclosed bracket gives an empty name, which isAllowedHost() refuses.
        return close < 0 ? QString() : host.mid(1, close - 1);
    }
    const qsizetype colon = host.indexOf(u':');
    if (colon >= 0 && host.indexOf(u':', colon + 1) < 0)
        return host.left(colon);
    return host; // a bare IPv6 literal, or a name without a port
}

} // namespace

bool isAllowedHost(const QString& host, const QString& machineName)
{
    if (host.isEmpty())
        return true;
    QString name = hostWithoutPort(host).toLower();
    // A fully qualified name may end in a dot: "a.local." is judged as "a.local", while "."
    // becomes empty and is refused.
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty())
        return false;
    QHostAddress literal;
    // setAddress() also takes a scope, as in "fe80::1%eth0"; such text doesn't count as a literal
    // and goes on to the name tests.
    if (literal.setAddress(name) && !name.contains(u'%'))
        return true;
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".local"))
        || name.endsWith(QLatin1String(".ts.net")))
        return true;
    return !machineName.isEmpty() && name == machineName.toLower();
}

} // namespace varnel::PeerPolicy
