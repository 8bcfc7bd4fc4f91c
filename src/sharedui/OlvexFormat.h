#pragma once

// Text for people: byte counts, transfer rates and counts in the user's locale, and the
// Ctrl+digit key equivalents of the first nine workspaces. Any thread.

#include <QChar>
#include <QKeySequence>
#include <QString>

#include <cstdint>
#include <optional>

namespace olvex {

namespace OlvexFormat {
// "—" (U+2014) for zero or less; otherwise a file-size text in decimal units: "512 bytes",
// "2 KB", "1.5 MB", "1.23 GB" (whole KB, one decimal of MB, two of GB and above).
QString bytes(std::int64_t byteCount);
// "—" when not above zero (NaN included); otherwise the whole bytes per second as bytes()
// gives them followed by "/s", so a rate under one byte per second reads "—/s".
// Infinite rates and rates of 2^63 bytes per second or more read "—".
QString rate(double bytesPerSecond);
// The integer with the current locale's group separators.
QString count(std::int64_t value);
} // namespace OlvexFormat

namespace OlvexWorkspaceShortcuts {
// "1" … "9" for positions 0 … 8; none from 9 on and for negative positions.
std::optional<QChar> keyEquivalent(int index);
std::optional<QChar> enabledKeyEquivalent(int index, bool enabled);
// Ctrl + the key equivalent of `index`, or an empty sequence.
QKeySequence shortcut(int index);
} // namespace OlvexWorkspaceShortcuts

} // namespace olvex
