#pragma once

#include "platform/audio/AudioFile.h"
#include "platform/RegularFile.h"

namespace varnel::audio {

// AudioFile on libsndfile (wav, aiff, aif, caf, flac, mp3, ogg). Seeks are frame-exact.
class SndAudioFile : public AudioFile {
public:
    // Reads `file`, the checked file at `path` (which only names it in messages), through its
    // descriptor: libsndfile never opens the name again.
    static std::unique_ptr<AudioFile> open(const QString& path, RegularFile file, AudioError* error);
    ~SndAudioFile() override;

    bool seekToFrame(std::int64_t frame) override;
    std::int64_t readFrames(float* interleaved, std::int64_t frames) override;

private:
    SndAudioFile(QString path, RegularFile file, AudioFormat format, std::int64_t lengthFrames, void* handle);
    RegularFile m_file; // what m_handle reads
    void* m_handle;     // SNDFILE*
};

} // namespace varnel::audio
