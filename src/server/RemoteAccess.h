#pragma once

#include <QList>
#include <QString>

namespace varnel {

// The addresses a phone can reach the media server at: one on the home network ("lan") and,
// on a private mesh network such as Tailscale, one in the mesh's 100.64.0.0/10 range ("mesh")
// that works away from home. IPv4 only. Pure but for localAddresses(); any thread.
namespace RemoteAccess {

enum class Reach { lan, mesh };

struct Address {
    QString host; // dotted-decimal IPv4
    Reach reach = Reach::lan;
    friend bool operator==(const Address&, const Address&) = default;
};

// One IPv4 address of a network interface as the scan sees it.
struct InterfaceAddress {
    QString name;
    QString host;
    bool up = true;
    bool loopback = false;
    bool pointToPoint = false;
};

// 100.64.0.0/10 and 169.254.0.0/16, on the host's four dotted numbers (0…255 each).
bool isMeshHost(const QString& host);
bool isLinkLocalHost(const QString& host);

// The served addresses among `interfaces`, in their order then sorted lan first, each reach
// by host text: lan for an up, non-loopback, non-point-to-point interface named "en…",
// "eth…" or "wl…" whose host is neither link-local nor mesh; mesh for a "tailscale…"
// interface with a mesh host. A host already taken is not taken again.
QList<Address> servedAddresses(const QList<InterfaceAddress>& interfaces);

// "name=address,…" as VARNEL_TEST_INTERFACES gives it; malformed items are left out.
QList<InterfaceAddress> parseInterfaceList(const QString& text);

// The machine's interfaces (getifaddrs), or VARNEL_TEST_INTERFACES in their place whenever it
// is set, even empty: tests never look at a real interface address.
QList<InterfaceAddress> scanInterfaces();

} // namespace RemoteAccess

} // namespace varnel
