/*
 * Times work by its fastest repeat and prints results as uniform lines, flushed at once so they
 * keep their place among child processes' output.
 */
#include "support/BenchLine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

namespace varnel::bench {

void report(const QString& name, double ours, double anchor, const QString& unit, Better better)
{
    // A zero divisor gives ratio 0, not infinity. With ours=4 and anchor=5, Lower gives 1.25 and
    // Higher 0.8.
    const double ratio = better == Better::Lower ? (ours > 0 ? anchor / ours : 0.0) : (anchor > 0 ? ours / anchor : 0.0);
    std::printf("BENCH %s ours=%.6g anchor=%.6g ratio=%.3f %s\n", qPrintable(name), ours, anchor, ratio, qPrintable(unit));
    std::fflush(stdout);
}

double bestSeconds(const std::function<void()>& work, int repeats)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

} // namespace varnel::bench
