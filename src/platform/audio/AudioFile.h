#pragma once

#include "platform/audio/AudioFormat.h"

#include <cstdint>
#include <memory>

namespace varnel::audio {

// A file opened for streaming float frames. wav, aiff, aif, caf, flac, mp3 and ogg are read
// with libsndfile; m4a, m4b and aac through GStreamer. Frames are read in pieces, never the
// whole file at once, so a ten-hour audiobook costs no more memory than a song.
//
// Threads: open() on any thread; processingFormat(), lengthFrames() and durationSeconds()
// from any thread (they never change); seekToFrame() and readFrames() from one thread at a
// time (a player node's decode thread).
class AudioFile {
public:
    // Opens `path`; a missing, unreadable or non-audio file fails with a clear message.
    static std::unique_ptr<AudioFile> open(const QString& path, AudioError* error = nullptr);
    // Any thread, blocking: does ahead of time what the first open of an m4a, m4b or aac file
    // would otherwise do on its caller's thread (setting GStreamer up and loading its plugins,
    // several hundred milliseconds). Once per process; later calls return at once, and an open
    // made meanwhile waits for it.
    static void warmUp();

    virtual ~AudioFile() = default;

    const QString& path() const { return m_path; }
    AudioFormat processingFormat() const { return m_format; }
    std::int64_t lengthFrames() const { return m_lengthFrames; }
    double durationSeconds() const;

    // Moves the read position to `frame` (0 … lengthFrames()), exactly.
    virtual bool seekToFrame(std::int64_t frame) = 0;
    // Reads up to `frames` frames into `interleaved` (frames × channelCount floats); returns
    // the number read, 0 at the end or on a read error.
    virtual std::int64_t readFrames(float* interleaved, std::int64_t frames) = 0;

protected:
    AudioFile(QString path, AudioFormat format, std::int64_t lengthFrames)
        : m_path(std::move(path)), m_format(format), m_lengthFrames(lengthFrames)
    {
    }

private:
    QString m_path;
    AudioFormat m_format;
    std::int64_t m_lengthFrames = 0;
};

} // namespace varnel::audio
