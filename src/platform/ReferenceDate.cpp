/*
 * Shifts between Unix milliseconds and seconds from 2001 by one fixed offset.
 */
#include "platform/ReferenceDate.h"

#include <cmath>

namespace varnel {
namespace {
constexpr qint64 kReferenceEpochMs = 978'307'200'000LL; // 2001-01-01T00:00:00Z in Unix milliseconds
}

double toReferenceSeconds(const QDateTime& date)
{
    // Half a second before 2001 gives -500 / 1000.0 = -0.5.
    return static_cast<double>(date.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    if (!(std::abs(seconds) <= kMaxReferenceSeconds)) // also false for NaN
        return {};
    return QDateTime::fromMSecsSinceEpoch(kReferenceEpochMs + qRound64(seconds * 1000.0), Qt::UTC);
}

} // namespace varnel
