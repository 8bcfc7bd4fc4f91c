#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace varnel {

// The end of one decode of a track into a playable copy.
struct DecodeOutcome {
    std::optional<QString> copyPath; // set when the copy is ready
    // True when the decoder itself failed (ffmpeg ran and failed), false for other errors
    // (no ffmpeg, file system). Only meaningful without a copy.
    bool isDecodeFailure = false;
    QString errorDescription; // user-readable, without a copy
};

// The decode cache as the music player uses it: files the audio engine can't read are turned
// into cached copies first. The media tools' decode cache stands behind it in the application;
// tests use fakes. Main thread only; lookups and decodes run off it, since a copy's name reads
// the source's modification time and the source's disk may not answer.
class TrackDecoder {
public:
    virtual ~TrackDecoder() = default;

    // Looks for the cached copy of the file off the main thread, never decoding; `done` runs on
    // the main thread with the copy, or none when there is no whole one.
    virtual void lookUp(const QString& trackPath, std::function<void(const std::optional<QString>& copy)> done) = 0;
    // Starts decoding `trackPath` off the main thread (a cached copy answers without a decode);
    // `done` runs on the main thread.
    virtual void decode(const QString& trackPath, std::function<void(const DecodeOutcome&)> done) = 0;
    // Whether a runnable ffmpeg is known. The first call in a run may probe the tool and wait
    // for it on the calling thread; later calls answer at once.
    virtual bool isToolUsable() = 0;
};

} // namespace varnel
