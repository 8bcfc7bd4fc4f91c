#pragma once

#include <QHostAddress>
#include <QString>

#include <deque>
#include <map>
#include <optional>

namespace varnel {

// Slows down guessing of the pairing code. Wrong codes are counted per source (an IPv4
// address, or an IPv6 /64, which one device can change at will): 5 within 10 minutes lock
// that source out for 60 s, each further lock-out twice as long up to an hour. There is no
// limit for the whole server: guesses from other sources never keep a phone from pairing. A
// refused attempt gets the wrong-code page without its code being looked at. Times are
// milliseconds of a monotonic clock the caller passes in. Main thread.
class PairingThrottle {
public:
    static constexpr int kWrongCodesPerWindow = 5;
    static constexpr qint64 kWindowMs = 10 * 60 * 1000;
    static constexpr qint64 kFirstLockoutMs = 60 * 1000;
    static constexpr qint64 kLongestLockoutMs = 60 * 60 * 1000;

    // Whether a code from `peer` may be checked at `nowMs`.
    bool admit(const QHostAddress& peer, qint64 nowMs) const;
    // Records a wrong code from `peer`; the length of the lock-out it starts, if it starts one.
    std::optional<qint64> recordWrong(const QHostAddress& peer, qint64 nowMs);

private:
    struct Source {
        std::deque<qint64> wrongAt;
        qint64 lockedUntil = 0;
        qint64 nextLockoutMs = kFirstLockoutMs;
    };
    std::map<QString, Source> m_sources; // by PeerPolicy::peerKey
};

} // namespace varnel
