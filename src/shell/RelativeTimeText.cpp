/*
 * Turns the gap between two times into words by taking the largest unit that fits it and dividing
 * once, so the remainder is dropped.
 */
#include "shell/RelativeTimeText.h"

#include <array>
#include <cstdlib>

namespace varnel {

namespace {

struct Unit {
    qint64 seconds;
    const char* singular;
    const char* plural;
};

constexpr qint64 kDay = 86400;

// Largest first; each applies from one whole unit on.
constexpr std::array<Unit, 7> kUnits = {{
    {365 * kDay, "year", "years"},
    {30 * kDay, "month", "months"},
    {7 * kDay, "week", "weeks"},
    {kDay, "day", "days"},
    {3600, "hour", "hours"},
    {60, "minute", "minutes"},
    {1, "second", "seconds"},
}};

} // namespace

QString relativeTimeText(const QDateTime& date, const QDateTime& now)
{
    const qint64 difference = date.secsTo(now);
    const qint64 magnitude = std::llabs(difference);
    // Seconds are the fallback for a gap of 0, which reaches no unit and reads "0 seconds ago".
    const Unit* unit = &kUnits.back();
    // Largest first, so the first fit is the right one: 10 days gives "1 week ago", and 364 days
    // falls short of a year and gives 364 / 30 = "12 months ago".
    for (const Unit& candidate : kUnits) {
        if (magnitude >= candidate.seconds) {
            unit = &candidate;
            break;
        }
    }
    const qint64 count = magnitude / unit->seconds;
    const QString amount = QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? unit->singular : unit->plural));
    return difference >= 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
}

} // namespace varnel
