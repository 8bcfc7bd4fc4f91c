#include "editor/EditorTimeText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace varnel {

QString editorTimeText(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("0:00.0");
    // Rounded as tenths before the split, so 59.95 s reads 1:00.0 rather than 0:60.0. Held to
    // a bound the count of tenths can hold.
    const auto tenths = static_cast<std::int64_t>(std::llround(std::min(seconds, 1e15) * 10));
    const std::int64_t whole = tenths / 10;
    const int tenth = int(tenths % 10);
    const int minutes = int((whole % 3600) / 60);
    const int secs = int(whole % 60);
    if (tenths < 36000)
        return QString::asprintf("%d:%02d.%d", minutes, secs, tenth);
    return QString::asprintf("%lld:%02d:%02d.%d", static_cast<long long>(tenths / 36000), minutes, secs, tenth);
}

} // namespace varnel
