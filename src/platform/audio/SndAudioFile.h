#pragma once

#include "platform/audio/AudioFile.h"

namespace varnel::audio {

// AudioFile on libsndfile (wav, aiff, aif, caf, flac, mp3, ogg). Seeks are frame-exact.
class SndAudioFile : public AudioFile {
public:
    static std::unique_ptr<AudioFile> open(const QString& path, AudioError* error);
    ~SndAudioFile() override;

    bool seekToFrame(std::int64_t frame) override;
    std::int64_t readFrames(float* interleaved, std::int64_t frames) override;

private:
    SndAudioFile(QString path, AudioFormat format, std::int64_t lengthFrames, void* handle);
    void* m_handle; // SNDFILE*
};

} // namespace varnel::audio
