#pragma once

#include <QDateTime>
#include <QString>

namespace varnel {

// `date` described against `now` in whole units spelled out: "5 seconds ago", "1 minute ago",
// "3 hours ago", "2 days ago", "1 week ago", "4 months ago", "2 years ago", or "in 2 hours"
// when `date` lies ahead. The largest unit that fits is used, counted down (truncated).
// Pure; any thread.
QString relativeTimeText(const QDateTime& date, const QDateTime& now);

} // namespace varnel
