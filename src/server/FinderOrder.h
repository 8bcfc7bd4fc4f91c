#pragma once

#include <QString>

namespace varnel {

// The order a file manager shows names in: runs of digits compare by value ("Season 9"
// before "Season 10"), letters without regard to case, ties broken by the plain text so the
// order is total. Pure; any thread.
bool finderLess(const QString& left, const QString& right);

} // namespace varnel
