#pragma once

#include <QHostAddress>
#include <QString>

namespace varnel {

// Who may talk to the media server. Main thread or any; pure.
namespace PeerPolicy {

// Loopback, the private IPv4 ranges, link-local, the carrier-grade NAT range that mesh
// networks use, and IPv6 link-local and unique-local addresses; IPv4-mapped IPv6 addresses
// are judged as the IPv4 address they carry. Every other peer is closed unanswered.
bool isPrivatePeer(const QHostAddress& peer);

// The key a peer is counted under: its IPv4 address (an IPv4-mapped address counts as the
// address it carries), or its IPv6 /64, which one device can fill with addresses at will.
QString peerKey(const QHostAddress& peer);

// Whether a request's Host header names this server in a way a rebound DNS name cannot: an IP
// literal (with or without a port), "localhost", a ".local" or ".ts.net" name, or
// `machineName`. An empty header is allowed (no Host was sent).
bool isAllowedHost(const QString& host, const QString& machineName);

} // namespace PeerPolicy

} // namespace varnel
