#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace varnel::test {

// Writes an executable shell script `name` into `folder` and returns its path.
QString writeScript(const QString& folder, const QString& name, const QString& body);

// Runs the system ffmpeg with "-y -nostdin -loglevel error" + `arguments`; true on exit 0.
// For generating small media fixtures with lavfi sources.
bool makeMedia(const QStringList& arguments);

// Spins the event loop until `done` is true or `timeoutMs` passes; returns `done()`.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 30000);

} // namespace varnel::test

namespace varnel::test {

// Small generated media, written into `folder`; each returns the file's path (empty when
// ffmpeg failed). Durations are a second or two.
QString makeH264AacMp4(const QString& folder, const QString& name = QStringLiteral("clip.mp4"));
// H.264 + AAC in Matroska with an English SubRip subtitle stream.
QString makeMkvWithSubtitles(const QString& folder, const QString& name = QStringLiteral("clip.mkv"));
// MPEG-4 Part 2 + MP3 in AVI: the picture needs a full transcode.
QString makeMpeg4Avi(const QString& folder, const QString& name = QStringLiteral("clip.avi"));
// Vorbis in Ogg with title, artist, album and genre tags.
QString makeTaggedOgg(const QString& folder, const QString& name = QStringLiteral("song.ogg"));
QString makeOpus(const QString& folder, const QString& name = QStringLiteral("song.opus"));

} // namespace varnel::test
