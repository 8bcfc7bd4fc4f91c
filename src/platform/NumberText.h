#pragma once

#include <QString>

namespace varnel {

// Number text that machines read (ffmpeg arguments, filter graphs, JSON): always '.' as the
// decimal point and no grouping, whatever the user's locale.
QString machineNumber(double value, int decimals);
// Shortest text that reads back to the same double ("0.5", "2", "1e-07" never: fixed only).
QString machineNumber(double value);

// Duration shown to people: whole seconds (nearest), "H:MM:SS" from an hour up, "M:SS" below,
// "0:00" for negative or non-finite values.
QString formatDuration(double seconds);

// ffmpeg time argument "HH:MM:SS.mmm". Rounds to the millisecond first, so 59.9996 s reads
// "00:01:00.000", never "00:00:60.000". Negative or non-finite values read as zero.
QString ffmpegTime(double seconds);

} // namespace varnel
