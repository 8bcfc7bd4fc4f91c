#pragma once

#include <QString>

// Marks a DSP loop to be built twice, for x86-64 processors with AVX2 and FMA and for the
// baseline; the loader picks one at start-up. Elsewhere the loop is built once, and so it is
// under a sanitizer: the clones' ifunc resolvers run before the sanitizer's runtime is set up
// and crash the program at load.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define VARNEL_DSP_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VARNEL_DSP_CLONES
#endif

namespace varnel::audio {

// Layout of float samples: interleaved, `channelCount` per frame, `sampleRate` frames a second.
struct AudioFormat {
    double sampleRate = 44100.0;
    int channelCount = 2;

    bool operator==(const AudioFormat&) const = default;
};

// The largest block the graph renders in one go; outputs asking for more are served in pieces.
inline constexpr int kMaxRenderFrames = 1024;

// An error of the audio layer, with the text the user is shown.
struct AudioError {
    // What failed: the file (missing, not audio) or the sound output (no server, no device).
    enum class Source { file, output };
    QString message;
    Source source = Source::file;
};

// Writes `error` when the caller asked for it.
inline void setError(AudioError* error, QString message)
{
    if (error)
        error->message = std::move(message);
}

} // namespace varnel::audio
