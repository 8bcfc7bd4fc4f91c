#pragma once

#include "video/SubtitleCue.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace varnel::subtitle_file {

// The largest SubRip file read: a film's subtitles are text of a few hundred KiB.
inline constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

// Whether a folder entry may be offered as subtitles: a regular file (a link is followed to
// one) of at most kMaxBytes. Devices, FIFOs and sockets never are. Any thread.
bool isOfferable(const QFileInfo& entry);

// The SubRip files offered for the video at `videoPath`: the offerable entries of its folder
// (hidden ones included) whose extension is "srt" and whose name without it starts with the
// video's (both lower-cased), as paths, by their names in character-code order. Empty when
// the folder can't be listed. Blocking: the folder may lie on a disk that stopped answering,
// so run it off the main thread, on a pool nobody waits for.
QStringList filesBeside(const QString& videoPath);

// The cues of the SubRip file at `path`, its bytes read as UTF-8, else ISO Latin-1. A file
// that is not a regular file of at most kMaxBytes when opened, or can't be read, gives no
// cues. Opening never waits on a FIFO. Blocking: run it off the main thread.
SubtitleCues readCues(const QString& path);

} // namespace varnel::subtitle_file
