/*
 * Writes numbers and times as text with std::to_chars or from whole-number parts, so the user's
 * locale changes neither the digits nor the decimal point. Non-finite input is caught before any
 * conversion and reads as zero.
 */
#include "platform/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {
// Beyond this (about 31 million years) llround would overflow; such values are clamped.
constexpr double kLargestSeconds = 1e15;
}

namespace varnel {

QString machineNumber(double value, int decimals)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

QString machineNumber(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

QString formatDuration(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("0:00");
    // Rounds before splitting, so 59.6 becomes 60 and reads "1:00", not "0:60". 3725 splits into
    // 1, 2 and 5 and reads "1:02:05".
    const long long total = std::llround(std::min(seconds, kLargestSeconds));
    const long long hours = total / 3600;
    const long long minutes = (total % 3600) / 60;
    const long long secs = total % 60;
    char buffer[48];
    if (hours > 0)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", hours, minutes, secs);
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", minutes, secs);
    return QString::fromLatin1(buffer);
}

QString ffmpegTime(double seconds)
{
    // The cap is applied before the multiplication: 1e15 s makes 1e18 ms, which still fits a long
    // long.
    const long long totalMs = (!std::isfinite(seconds) || seconds <= 0) ? 0 : std::llround(std::min(seconds, kLargestSeconds) * 1000.0);
    const long long hours = totalMs / 3'600'000;
    const long long minutes = (totalMs % 3'600'000) / 60'000;
    // Still holds the whole seconds: 61234 ms leaves 1234 here, printed as "01" and "234".
    const long long ms = totalMs % 60'000;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld.%03lld", hours, minutes, ms / 1000, ms % 1000);
    return QString::fromLatin1(buffer);
}

} // namespace varnel
