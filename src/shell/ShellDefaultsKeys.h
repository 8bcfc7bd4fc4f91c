#pragma once

namespace varnel::defaults_keys {

// The retired online artwork cache: the old setting is only removed; the flag records that
// the clean-up ran.
inline constexpr const char* kArtworkMode = "varnelArtworkMode";
inline constexpr const char* kOnlineArtworkRetired = "varnelOnlineArtworkRetired";

// Software updates: whether checks run on their own, and when the feed was last read.
inline constexpr const char* kUpdateAutomaticChecks = "varnelUpdateAutomaticChecks";
inline constexpr const char* kUpdateLastCheck = "varnelUpdateLastCheck";

} // namespace varnel::defaults_keys
