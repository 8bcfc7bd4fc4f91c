/*
 * Works out which IPv4 addresses to offer a phone. scanInterfaces() gathers the raw entries, from
 * the system or from the test variable, and servedAddresses() filters, labels and sorts them;
 * nothing is kept between calls. The range tests read the host text through dottedNumbers(), so a
 * host that doesn't yield four numbers belongs to no range and is not served.
 */
#include "server/RemoteAccess.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace varnel::RemoteAccess {

namespace {

// The four numbers of a dotted host; fewer or more than four usable pieces: none.
std::optional<std::array<int, 4>> dottedNumbers(const QString& host)
{
    std::array<int, 4> numbers{};
    int count = 0;
    for (const QString& piece : host.split(u'.', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = piece.toInt(&ok);
        if (!ok || value < 0 || value > 255)
            continue;
        // Tested before the write below, since the array has room for four.
        if (count == 4)
            return std::nullopt;
        numbers[count++] = value;
    }
    if (count != 4)
        return std::nullopt;
    return numbers;
}

bool startsWithAny(const QString& name, std::initializer_list<const char*> prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const char* prefix) { return name.startsWith(QLatin1String(prefix)); });
}

} // namespace

bool isMeshHost(const QString& host)
{
    const auto numbers = dottedNumbers(host);
    return numbers && (*numbers)[0] == 100 && (*numbers)[1] >= 64 && (*numbers)[1] <= 127;
}

bool isLinkLocalHost(const QString& host)
{
    const auto numbers = dottedNumbers(host);
    return numbers && (*numbers)[0] == 169 && (*numbers)[1] == 254;
}

QList<Address> servedAddresses(const QList<InterfaceAddress>& interfaces)
{
    QList<Address> addresses;
    for (const InterfaceAddress& entry : interfaces) {
        // The dottedNumbers() test matters for entries from parseInterfaceList(), whose host can
        // be any text.
        if (!entry.up || entry.loopback || isLinkLocalHost(entry.host) || !dottedNumbers(entry.host))
            continue;
        std::optional<Reach> reach;
        // Names such as "enp3s0" and "wlan0" can give lan. A mesh tunnel may be point-to-point, so
        // that flag bars only lan. "docker0" fits neither branch, gets no reach and is left out.
        if (!entry.pointToPoint && startsWithAny(entry.name, {"en", "eth", "wl"}) && !isMeshHost(entry.host))
            reach = Reach::lan;
        else if (entry.name.startsWith(QLatin1String("tailscale")) && isMeshHost(entry.host))
            reach = Reach::mesh;
        if (!reach)
            continue;
        const bool taken = std::any_of(addresses.begin(), addresses.end(), [&](const Address& a) { return a.host == entry.host; });
        if (!taken)
            addresses.append({entry.host, *reach});
    }
    std::stable_sort(addresses.begin(), addresses.end(), [](const Address& a, const Address& b) {
        if (a.reach != b.reach)
            return a.reach == Reach::lan;
        return a.host < b.host;
    });
    return addresses;
}

QList<InterfaceAddress> parseInterfaceList(const QString& text)
{
    QList<InterfaceAddress> interfaces;
    for (const QString& item : text.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(u'=');
        if (equals <= 0 || equals == item.size() - 1)
            continue;
        // The flags keep their defaults, so a listed interface counts as up, not loopback and not
        // point-to-point.
        interfaces.append({item.left(equals).trimmed(), item.mid(equals + 1).trimmed()});
    }
    return interfaces;
}

QList<InterfaceAddress> scanInterfaces()
{
    if (qEnvironmentVariableIsSet("VARNEL_TEST_INTERFACES"))
        return parseInterfaceList(qEnvironmentVariable("VARNEL_TEST_INTERFACES"));
    QList<InterfaceAddress> interfaces;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return interfaces;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // ifa_addr is null for an interface without an address, so it is tested before its family
        // is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char host[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (!::inet_ntop(AF_INET, &address->sin_addr, host, sizeof host))
            continue;
        // An interface with several IPv4 addresses gets one entry for each. The name is copied
        // into a QString because freeifaddrs() releases the original. The three flags go in the
        // order up, loopback, pointToPoint; as all are bool, a swap would still compile.
        interfaces.append({QString::fromLocal8Bit(entry->ifa_name), QString::fromLatin1(host),
                           (entry->ifa_flags & IFF_UP) != 0, (entry->ifa_flags & IFF_LOOPBACK) != 0,
                           (entry->ifa_flags & IFF_POINTOPOINT) != 0});
    }
    ::freeifaddrs(list);
    return interfaces;
}

} // namespace varnel::RemoteAccess
