#pragma once

#include <QString>

#include <optional>

namespace varnel {

// The tags both tag readers fill: `TrackMetadata::read` (TagLib, for the native and
// videoNative tiers and as the fallback) and the ffprobe reader `TagReader` (ffmpeg and
// videoPending tiers). Values are kept exactly as read; turning absent or blank values into
// row values is the row builder's work. A plain value.
struct TrackMetadata {
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<QString> genre;
    double durationSeconds = 0; // 0 when reading it failed

    friend bool operator==(const TrackMetadata&, const TrackMetadata&) = default;

    // Reads tags and duration through TagLib, with the keys and the order of the ffprobe reader:
    // title, artist (else the album artist), album, genre; the first value of each, cut with
    // cappedTagText. Only a regular file is read (TagFileStream); anything else reads as nothing.
    // Blocking file I/O: call it from a worker thread (any thread is safe).
    // Never fails: what can't be read stays absent, or 0 for the duration. A key present with
    // no text gives an empty text, as in the ffprobe reader.
    static TrackMetadata read(const QString& path);
    // The same, but nothing when TagLib can't open the file's format at all.
    static std::optional<TrackMetadata> readIfSupported(const QString& path);
};

// The longest tag text kept, in UTF-16 code units: a file may carry megabytes in one tag, and
// each row lives in memory for the whole session.
constexpr qsizetype kMaxTagTextLength = 4096;

// `text` cut to kMaxTagTextLength, never inside a surrogate pair; both tag readers apply it to
// every text they read. Pure.
QString cappedTagText(QString text);

// `text` trimmed of white space and line breaks at both ends; nothing when nothing is left.
std::optional<QString> nonEmptyTrimmed(const QString& text);
std::optional<QString> nonEmptyTrimmed(const std::optional<QString>& text);

} // namespace varnel
