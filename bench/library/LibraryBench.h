#pragma once

#include <QString>

namespace varnel::bench_library {

// Each prints its BENCH lines; false when something failed.
bool runScanBench();
bool runBrowseBench();
// Runs on the 100,000-track database the browse bench made.
bool runRecordPlayBench(const QString& databasePath, const QString& defaultsPath);

} // namespace varnel::bench_library
