/*
 * Keeps, for each peer key, the times of recent wrong codes and the lock-out they led to. The
 * caller asks admit() before checking a code and calls recordWrong() after a mismatch; admit()
 * itself changes nothing.
 */
#include "server/PairingThrottle.h"

#include "server/PeerPolicy.h"

#include <algorithm>

namespace varnel {

bool PairingThrottle::admit(const QHostAddress& peer, qint64 nowMs) const
{
    const auto found = m_sources.find(PeerPolicy::peerKey(peer));
    return found == m_sources.end() || nowMs >= found->second.lockedUntil;
}

std::optional<qint64> PairingThrottle::recordWrong(const QHostAddress& peer, qint64 nowMs)
{
    // Forget sources with nothing left to hold against them, so the table stays small.
    std::erase_if(m_sources, [nowMs](const auto& entry) {
        const Source& source = entry.second;
        // Times are appended in order, so back() is the latest. An entry also outlives its
        // lock-out by an hour, because dropping it would put nextLockoutMs back to 60 s.
        const bool recent = !source.wrongAt.empty() && nowMs - source.wrongAt.back() < kWindowMs;
        return !recent && nowMs >= source.lockedUntil + kLongestLockoutMs;
    });
    Source& source = m_sources[PeerPolicy::peerKey(peer)];
    while (!source.wrongAt.empty() && nowMs - source.wrongAt.front() >= kWindowMs)
        source.wrongAt.pop_front();
    source.wrongAt.push_back(nowMs);
    if (int(source.wrongAt.size()) < kWrongCodesPerWindow)
        return std::nullopt;
    // The count starts afresh, so the next lock-out again takes five wrong codes.
    source.wrongAt.clear();
    const qint64 lockoutMs = source.nextLockoutMs;
    source.lockedUntil = nowMs + lockoutMs;
    // Successive lock-outs last 60, 120, 240, 480, 960 and 1920 s, then 3600 s, where doubling
    // would give 3840.
    source.nextLockoutMs = std::min(source.nextLockoutMs * 2, kLongestLockoutMs);
    return lockoutMs;
}

} // namespace varnel
