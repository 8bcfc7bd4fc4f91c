#pragma once

namespace varnel::bench_library {

// Each prints its BENCH lines; false when something failed.
bool runScanBench();
bool runBrowseBench();

} // namespace varnel::bench_library
