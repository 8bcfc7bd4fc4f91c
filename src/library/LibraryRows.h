#pragma once

#include "library/Track.h"
#include "library/TrackMetadata.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace varnel {

// Turning a media file into a library row; shared by the rescan and the tag refresh.
namespace library_rows {

constexpr const char* kUnknownArtist = "Unknown Artist";
constexpr const char* kUnknownAlbum = "Unknown Album";

// Reads a file's tags with ffprobe (the media tools' TagReader, handed in by the application);
// nothing when ffprobe is missing or can't read the file. Called on worker threads.
using TagProbe = std::function<std::optional<TrackMetadata>(const QString& path)>;

// The tags of one file: ffprobe (`probe`, when given) for the ffmpeg and videoPending tiers (TagLib when ffprobe
// gives nothing), TagLib for the others (ffprobe when TagLib can't open the format). When
// ffprobe reads a file but reports no tag at all, the tags come from TagLib: ffprobe lists
// Ogg and Opus comments under the stream, not the format; likewise ffprobe reads the tags of
// a .mov that TagLib finds untagged (QuickTime user data). An ffprobe read that passes its
// time limit gives nothing, like a failed one. Blocking: worker threads only.
TrackMetadata readTags(const QString& path, const TagProbe& probe);

// The title of a file without one: its name without the extension. Pure.
QString fallbackTitle(const QString& path);

// The row of a new file: trimmed tags, or the file name without its extension as title,
// "Unknown Artist", "Unknown Album" and an empty genre; rating and play count 0. Pure.
Track buildRow(const QString& path, const TrackMetadata& metadata, const QDateTime& addedAt);

} // namespace library_rows
} // namespace varnel
