#pragma once

#include <QString>

#include <functional>

namespace varnel::bench {

enum class Better { Lower, Higher };

// Prints "BENCH <name> ours=<v> anchor=<v> ratio=<r> <unit>". The ratio is oriented so that
// a larger number is better for us: anchor/ours when lower values win (times), ours/anchor
// when higher values win (throughput).
void report(const QString& name, double ours, double anchor, const QString& unit, Better better = Better::Lower);

// Wall-clock seconds of the fastest of `repeats` runs of `work`.
double bestSeconds(const std::function<void()>& work, int repeats = 3);

} // namespace varnel::bench
