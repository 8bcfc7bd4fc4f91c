/*
 * Formats a number as a signed whole percentage, rounding before the sign is chosen: −0.4 gives
 * "0", not "-0%".
 */
#include "video/SignedPercent.h"

#include <cmath>

namespace varnel {

QString signedPercent(double value)
{
    // NaN and infinities stop here, because converting them to long long is undefined.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    const auto rounded = static_cast<long long>(std::round(value)); // std::round: halves away from zero
    if (rounded == 0)
        return QStringLiteral("0");
    return (rounded > 0 ? QStringLiteral("+") : QString()) + QString::number(rounded) + u'%';
}

} // namespace varnel
