#pragma once

#include <QByteArray>
#include <QString>

namespace varnel {

// The picture embedded in an audio or video file's tags, read through TagLib: ID3v2 (MP3,
// AIFF, WAV), MP4 cover art (m4a, m4b, mp4, m4v, mov), FLAC and Xiph pictures (flac, ogg,
// opus) and ASF pictures (wma). The first picture the tags hold, whatever its
// type (a front cover stored second is not preferred). Only a regular file is read (TagFileStream):
// anything else has no picture. Blocking file I/O: worker threads only (any thread is safe).
class TrackArtwork {
public:
    // The encoded image bytes (JPEG or PNG as stored); empty when there is none.
    static QByteArray readEmbedded(const QString& path);
};

} // namespace varnel
