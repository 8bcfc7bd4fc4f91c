#pragma once

#include <QDateTime>

namespace varnel {

// Dates in the player's JSON files and user defaults are seconds since
// 1 January 2001 00:00:00 UTC, written as a number.
double toReferenceSeconds(const QDateTime& date);
QDateTime fromReferenceSeconds(double seconds);

} // namespace varnel
