#pragma once

#include "platform/media/MovieReferences.h"

#include <QByteArray>

#include <optional>

// A compressed movie header: a legacy QuickTime form in which the movie box holds, in place of
// its contents, a "cmov" box with the movie box deflated: "cmov{dcom 'zlib', cmvd{uncompressed
// size, zlib stream}}". Both demuxers that read local movies inflate it (qtdemux, and ffmpeg's
// mov demuxer) and read what it holds as the movie box.
namespace varnel::media::movie_references {

// The most a file's compressed headers may inflate to, all together: far above a real movie
// box (a few megabytes for hours of video), far below what would cost the reader.
inline constexpr qint64 kMaxInflatedHeaderBytes = 16LL * 1024 * 1024;

// The movie box inflated from the "cmov" box whose contents are [begin, end) of what `read`
// reads: the inflated bytes, a "moov" box first, at most `limit` of them. None when the box
// can't be read alike by both demuxers or not within the bound:
//  - not laid out as QuickTime writes it, which both demuxers read the same way: a 12-byte
//    "dcom" first (ffmpeg reads it at a fixed place, qtdemux by its size), then a "cmvd" that
//    runs to the end of the box;
//  - a compressor other than "zlib";
//  - a zlib stream that is damaged, doesn't end within the "cmvd", or inflates to more than
//    `limit` bytes (the size the box declares is never trusted: the output is capped, and no
//    more input is read than that cap can come from);
//  - inflated bytes that aren't a "moov" box whose size is 0 (to their end) or within them
//    (qtdemux reads the boxes after its header as the movie's up to the end of what it
//    inflated, not to the size written: the caller walks them so).
std::optional<QByteArray> inflatedMovieBox(const ReadAt& read, qint64 begin, qint64 end, qint64 limit);

} // namespace varnel::media::movie_references
