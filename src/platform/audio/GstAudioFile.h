#pragma once

#include "platform/audio/AudioFile.h"
#include "platform/RegularFile.h"

#include <memory>

namespace varnel::audio {

// AudioFile on GStreamer (m4a, m4b, aac): filesrc → decodebin → audioconvert → appsink, with
// interleaved 32-bit float out. The file is read as itself only (media::local_input): filesrc
// reads its checked descriptor, and a list of other media or a movie whose sound is elsewhere is
// refused, not followed. The appsink holds a few buffers only, so the decoder runs just ahead
// of the reader. Seeks are accurate seeks trimmed to the exact frame by buffer time.
class GstAudioFile : public AudioFile {
public:
    static std::unique_ptr<AudioFile> open(const QString& path, AudioError* error);
    // Reads `file`, the checked file at `path` (which only names it in messages).
    static std::unique_ptr<AudioFile> open(const QString& path, RegularFile file, AudioError* error);
    // Any thread: sets GStreamer up and loads the plugins these files need, once per process.
    static void warmUp();
    ~GstAudioFile() override;

    bool seekToFrame(std::int64_t frame) override;
    std::int64_t readFrames(float* interleaved, std::int64_t frames) override;

private:
    struct Pipeline;
    GstAudioFile(QString path, AudioFormat format, std::int64_t lengthFrames, std::unique_ptr<Pipeline> pipeline);
    std::unique_ptr<Pipeline> m_pipeline;
};

} // namespace varnel::audio
