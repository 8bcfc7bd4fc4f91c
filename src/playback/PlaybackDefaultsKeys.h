#pragma once

namespace varnel::defaults_keys {

// User-defaults keys of the music player and the play history.

// Resume state, written by the player (never while Secure Mode is on).
inline constexpr const char* kLastQueueIDs = "varnelLastQueueIDs";   // string list, queue order
inline constexpr const char* kLastTrackID = "varnelLastTrackID";     // string; removed without a current item
inline constexpr const char* kLastPosition = "varnelLastPosition";   // seconds
inline constexpr const char* kLastDuration = "varnelLastDuration";   // seconds
inline constexpr const char* kLastMediaKind = "varnelLastMediaKind"; // "music" (the video session writes "video")
inline constexpr const char* kLastMediaKindMusic = "music";
// Written by the video session: its last video and position, and "video" as the last kind.
inline constexpr const char* kLastMediaKindVideo = "video";
inline constexpr const char* kLastVideoID = "varnelLastVideoID";
inline constexpr const char* kLastVideoPosition = "varnelLastVideoPosition"; // seconds

// Settings, written when they change.
inline constexpr const char* kVolume = "varnelVolume";                     // 0…1
inline constexpr const char* kCrossfadeSeconds = "varnelCrossfadeSeconds"; // 0…12
inline constexpr const char* kEffectsSettings = "varnelEffectsSettings";   // data: JSON of EffectsSettings

// The play history: data holding its JSON.
inline constexpr const char* kPlayHistory = "varnelPlayHistory";

} // namespace varnel::defaults_keys
