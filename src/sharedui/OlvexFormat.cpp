/*
 * Turns numbers into text in the default locale and workspace positions into Ctrl+digit shortcuts.
 * Rates are cut to whole bytes and go through bytes(), so both share one choice of unit and
 * rounding. The shortcut functions all take their range check from keyEquivalent.
 */
#include "sharedui/OlvexFormat.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace olvex {

namespace {

const QString kDash = QString(QChar(0x2014));

struct ByteUnit {
    const char* name;
    int decimals;
};

constexpr std::array<ByteUnit, 6> kUnits{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};

QString formatScaled(double value, int decimals, const char* unit)
{
    QString number = QLocale().toString(value, 'f', decimals);
    // Units without decimals skip this, or "100" would lose its zeros and read "1".
    if (decimals > 0) {
        // "1.50" reads "1.5" and "1.00" reads "1", as file sizes are shown elsewhere.
        const QString point = QLocale().decimalPoint();
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return number + QLatin1Char(' ') + QLatin1String(unit);
}

} // namespace

namespace OlvexFormat {

QString bytes(std::int64_t byteCount)
{
    if (byteCount <= 0)
        return kDash;
    if (byteCount < 1000)
        return byteCount == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(byteCount);
    double scaled = double(byteCount);
    for (size_t i = 0; i < kUnits.size(); ++i) {
        scaled /= 1000.0;
        const double factor = std::pow(10.0, kUnits[i].decimals);
        // The value is rounded before the unit is chosen, so the test sees the number that will be
        // shown. 1,250,000 gives 1250 KB, which is too large, then 1.25 MB, which rounds to 1.3.
        const double rounded = std::round(scaled * factor) / factor;
        // 999,999 bytes rounds to "1,000 KB": show it in the next unit instead.
        if (rounded < 1000.0 || i + 1 == kUnits.size())
            return formatScaled(rounded, kUnits[i].decimals, kUnits[i].name);
    }
    return kDash;
}

QString rate(double bytesPerSecond)
{
    // Written as a negation because a comparison with NaN is false.
    if (!(bytesPerSecond > 0))
        return kDash;
    // The limit is 2^63, the first value too large for the cast to int64 below.
    if (!std::isfinite(bytesPerSecond) || bytesPerSecond >= 9223372036854775808.0)
        return kDash;
    const auto whole = static_cast<std::int64_t>(bytesPerSecond);
    return (whole > 0 ? bytes(whole) : kDash) + QStringLiteral("/s");
}

QString count(std::int64_t value) { return QLocale().toString(qlonglong(value)); }

} // namespace OlvexFormat

namespace OlvexWorkspaceShortcuts {

std::optional<QChar> keyEquivalent(int index)
{
    // As unsigned, a negative index becomes a huge number, so one comparison rejects both ends.
    if (static_cast<unsigned>(index) > 8)
        return std::nullopt;
    return QChar(QLatin1Char(char('1' + index)));
}

std::optional<QChar> enabledKeyEquivalent(int index, bool enabled)
{
    return enabled ? keyEquivalent(index) : std::nullopt;
}

QKeySequence shortcut(int index)
{
    const std::optional<QChar> key = keyEquivalent(index);
    if (!key)
        return {};
    // Qt's digit keys are consecutive: index 0 has the key "1", and Key_0 + 1 is Key_1.
    return QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_0 + key->digitValue())));
}

} // namespace OlvexWorkspaceShortcuts

} // namespace olvex
