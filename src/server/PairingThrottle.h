#pragma once

#include <QHostAddress>
#include <QString>

#include <deque>
#include <map>

namespace varnel {

// Slows down guessing of the pairing code. Wrong codes are counted per source (an IPv4
// address, or an IPv6 /64, which one device can change at will): 5 within 10 minutes lock
// that source out for 60 s, each further lock-out twice as long up to an hour. Apart from
// that, at most 30 codes a minute are checked for the whole server. A refused attempt gets
// the wrong-code page without its code being looked at. Times are milliseconds of a
// monotonic clock the caller passes in. Main thread.
class PairingThrottle {
public:
    static constexpr int kWrongCodesPerWindow = 5;
    static constexpr qint64 kWindowMs = 10 * 60 * 1000;
    static constexpr qint64 kFirstLockoutMs = 60 * 1000;
    static constexpr qint64 kLongestLockoutMs = 60 * 60 * 1000;
    static constexpr int kChecksPerMinute = 30;

    // Whether a code from `peer` may be checked at `nowMs`; counts the check when it may.
    bool admit(const QHostAddress& peer, qint64 nowMs);
    // Records a wrong code from `peer`.
    void recordWrong(const QHostAddress& peer, qint64 nowMs);

    // The key wrong codes are counted under: the address, or its /64 for IPv6.
    static QString sourceKey(const QHostAddress& peer);

private:
    struct Source {
        std::deque<qint64> wrongAt;
        qint64 lockedUntil = 0;
        qint64 nextLockoutMs = kFirstLockoutMs;
    };
    std::map<QString, Source> m_sources;
    std::deque<qint64> m_checkedAt;
};

} // namespace varnel
