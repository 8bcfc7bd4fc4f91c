#pragma once

#include <QByteArray>

namespace varnel {

// ffmpeg's error output without the lines that are never the error: the version banner every
// run opens with ("ffmpeg version …", "  built with …", "  configuration: …", one
// "  libavutil      58.  2.100 / 58.  2.100" line per library), the progress statistics
// ("frame=… fps=… time=… bitrate=…", "size=… time=…", each update ended by a carriage return
// or a line feed, and the closing "video:…kB audio:…kB … muxing overhead: …"), the encoders'
// closing summaries ("[libx264 @ 0x…] final ratefactor: …", "[aac @ 0x…] Qavg: …",
// "N frames left in the queue on closing", x265's "[info]" lines and its "encoded N frames in …"
// line) and the closing "Conversion
// failed!". Every other line stays as it is, with its line end, and so does every line of a
// listing's quoted path ("Output #0, ogg, to '…':"), which runs on as many lines as the path
// holds line breaks.
//
// Threads: any.
QByteArray withoutBannerAndStatistics(const QByteArray& errorOutput);

// The failure text's bytes: the last `maxBytes` of what withoutBannerAndStatistics keeps,
// starting at a character boundary and, when a line boundary lies within them, at the first
// whole line. A single line longer than `maxBytes` keeps only its end.
QByteArray errorTextTail(const QByteArray& errorOutput, qsizetype maxBytes);

// Whether ffmpeg says it failed to write its output: one of its own error lines (unindented,
// after its log context) opens with "Error writing trailer of …", "av_interleaved_write_frame():
// …", "Error closing file …" and the like, or ends with ": No space left on device" (or a
// quota or size limit). The listings that repeat paths and tag values never count, a path's
// lines after a line break in it included. ffmpeg 5.1 may print such a line and still exit
// with status 0, its output cut or empty.
bool reportsWriteError(const QByteArray& errorOutput);

// Whether one of ffmpeg's own lines (as reportsWriteError reads them) ends with "No space left
// on device" or "Disk quota exceeded": its output's disk is full.
bool reportsFullDisk(const QByteArray& errorOutput);

} // namespace varnel
