/*
 * Checks two separate decisions of the peer policy: which remote addresses may connect, and which
 * Host header values are accepted. Both tests are tables, with failures labelled by the input that
 * caused them.
 */
#include "server/PeerPolicy.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(PeerPolicyPeers, OnlyPrivateRangesMayConnect)
{
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},      {"127.255.0.9", true},     {"10.0.0.1", true},        {"172.16.0.1", true},
        {"172.31.255.255", true}, {"172.32.0.1", false},     {"172.15.255.255", false}, {"192.168.0.1", true},
        {"192.169.0.1", false},   {"169.254.3.4", true},     {"100.64.0.1", true},      {"100.127.255.255", true},
        {"100.128.0.1", false},   {"100.63.255.255", false}, {"8.8.8.8", false},        {"0.0.0.0", false},
        {"::1", true},            {"fe80::1", true},         {"febf::1", true},         {"fec0::1", false},
        {"fc00::1", true},        {"fdff::1", true},         {"fe00::1", false},        {"2001:db8::1", false},
        {"::ffff:192.168.1.1", true}, {"::ffff:8.8.8.8", false}, {"::", false},
    };
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ(PeerPolicy::isPrivatePeer(QHostAddress(QString::fromLatin1(address))), allowed) << address;
    // A default-constructed QHostAddress is null, so an address that failed to parse is refused
    // too.
    EXPECT_FALSE(PeerPolicy::isPrivatePeer(QHostAddress()));
}

TEST(PeerPolicyHost, AllowsLiteralsLocalNamesAndThisMachine)
{
    // An empty host passes, but ":8787", a port without a name, doesn't. Suffixes count only at
    // the end, so "ts.net.evil.com" fails.
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"192.168.1.20:8787", true},
        {"192.168.1.20", true},
        {"[fe80::1]:8787", true},
        {"[::1]", true},
        {"localhost", true},
        {"LOCALHOST:8787", true},
        {"studio.local", true},
        {"studio.local.:8787", true},
        {"box.tailnet.ts.net:8787", true},
        {"Studio", true},
        {"studio:8787", true},
        {"attacker.example", false},
        {"studio.example.com", false},
        {"local", false},
        {"ts.net.evil.com", false},
        {"[::1", false},
        {":8787", false},
    };
    // "studio" stands for this machine's name: "Studio" matches it whatever the case, while
    // "studio.example.com" is a different name.
    for (const auto& [host, allowed] : cases)
        EXPECT_EQ(PeerPolicy::isAllowedHost(QString::fromLatin1(host), QStringLiteral("studio")), allowed) << host;
}

} // namespace
} // namespace varnel
