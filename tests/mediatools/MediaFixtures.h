#pragma once

#include "support/TestTools.h"

#include <QByteArray>
#include <QString>
#include <QStringList>


namespace varnel::test {

// Small generated media, written into `folder`; each returns the file's path (empty when
// ffmpeg failed). Durations are a second or two.
QString makeH264AacMp4(const QString& folder, const QString& name = QStringLiteral("clip.mp4"));
// H.264 + AAC in Matroska with an English SubRip subtitle stream holding `cues` (two cues
// within the first two seconds when empty).
QString makeMkvWithSubtitles(const QString& folder, const QString& name = QStringLiteral("clip.mkv"),
                             const QByteArray& cues = {});
// MPEG-4 Part 2 + MP3 in AVI: the picture needs a full transcode.
QString makeMpeg4Avi(const QString& folder, const QString& name = QStringLiteral("clip.avi"),
                     const QString& size = QStringLiteral("128x96"));
// Vorbis in Ogg with title, artist, album and genre tags.
QString makeTaggedOgg(const QString& folder, const QString& name = QStringLiteral("song.ogg"));
QString makeOpus(const QString& folder, const QString& name = QStringLiteral("song.opus"));

} // namespace varnel::test
