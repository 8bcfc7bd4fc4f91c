#include "server/PairingThrottle.h"

#include <algorithm>

namespace varnel {

QString PairingThrottle::sourceKey(const QHostAddress& peer)
{
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    Q_IPV6ADDR bytes = peer.toIPv6Address();
    std::fill(bytes.c + 8, bytes.c + 16, 0);
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

bool PairingThrottle::admit(const QHostAddress& peer, qint64 nowMs)
{
    const auto found = m_sources.find(sourceKey(peer));
    if (found != m_sources.end() && nowMs < found->second.lockedUntil)
        return false;
    while (!m_checkedAt.empty() && nowMs - m_checkedAt.front() >= 60 * 1000)
        m_checkedAt.pop_front();
    if (int(m_checkedAt.size()) >= kChecksPerMinute)
        return false;
    m_checkedAt.push_back(nowMs);
    return true;
}

void PairingThrottle::recordWrong(const QHostAddress& peer, qint64 nowMs)
{
    // Forget sources with nothing left to hold against them, so the table stays small.
    std::erase_if(m_sources, [nowMs](const auto& entry) {
        const Source& source = entry.second;
        const bool recent = !source.wrongAt.empty() && nowMs - source.wrongAt.back() < kWindowMs;
        return !recent && nowMs >= source.lockedUntil + kLongestLockoutMs;
    });
    Source& source = m_sources[sourceKey(peer)];
    while (!source.wrongAt.empty() && nowMs - source.wrongAt.front() >= kWindowMs)
        source.wrongAt.pop_front();
    source.wrongAt.push_back(nowMs);
    if (int(source.wrongAt.size()) < kWrongCodesPerWindow)
        return;
    source.wrongAt.clear();
    source.lockedUntil = nowMs + source.nextLockoutMs;
    source.nextLockoutMs = std::min(source.nextLockoutMs * 2, kLongestLockoutMs);
}

} // namespace varnel
