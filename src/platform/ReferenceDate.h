#pragma once

#include <QDateTime>

namespace varnel {

// Dates in the player's JSON files and user defaults are seconds since
// 1 January 2001 00:00:00 UTC, written as a number.
double toReferenceSeconds(const QDateTime& date);
// An invalid QDateTime for a number that is no such date: not finite, or more than
// kMaxReferenceSeconds from 2001 (where milliseconds would no longer survive a round trip).
QDateTime fromReferenceSeconds(double seconds);

inline constexpr double kMaxReferenceSeconds = 1e12; // about 31,700 years

} // namespace varnel
