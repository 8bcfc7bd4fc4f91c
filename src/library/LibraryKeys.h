#pragma once

namespace varnel::library_keys {

// User-defaults keys of the library model.
constexpr const char* kWatchedFolders = "varnelWatchedFolders"; // array of folder paths, in order
constexpr const char* kLastScan = "varnelLibraryLastScan";      // date of the last successful scan

} // namespace varnel::library_keys
