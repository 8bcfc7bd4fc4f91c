// Library benchmarks: scanning new files through LibraryModel against a bare TagLib loop, and
// loading, tree building, summaries and filtering of a 100,000-track library against plain
// anchors of the same work.
#include "LibraryBench.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    // "browse" or "scan" as the last argument runs that half alone.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[argc - 1]) : QString();
    const bool browse = only == QLatin1String("scan") || varnel::bench_library::runBrowseBench();
    const bool scan = only == QLatin1String("browse") || varnel::bench_library::runScanBench();
    return browse && scan ? 0 : 1;
}
