#pragma once

#include <QByteArray>

namespace varnel {

// ffmpeg's error output without the lines that are never the error: the version banner every
// run opens with ("ffmpeg version …", "  built with …", "  configuration: …", one
// "  libavutil      58.  2.100 / 58.  2.100" line per library) and the progress statistics
// ("frame=… fps=… time=… bitrate=…", "size=… time=…", each update ended by a carriage return
// or a line feed, and the closing "video:…kB audio:…kB … muxing overhead: …"). Every other
// line stays as it is, with its line end.
//
// Threads: any.
QByteArray withoutBannerAndStatistics(const QByteArray& errorOutput);

} // namespace varnel
