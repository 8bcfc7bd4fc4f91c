/*
 * Adapts the FFmpeg decode cache and tool lookup to the TrackDecoder interface: calls pass
 * straight through, and a decode's copy-or-error pair is folded into one DecodeOutcome.
 */
#include "playback/DecodeCacheDecoder.h"

#include "mediatools/FFmpegDecoder.h"
#include "mediatools/ToolProvisioning.h"

namespace varnel {

void DecodeCacheDecoder::lookUp(const QString& trackPath, std::function<void(const std::optional<QString>& copy)> done)
{
    FFmpegDecoder::cachedCopy(trackPath, std::move(done));
}

void DecodeCacheDecoder::decode(const QString& trackPath, std::function<void(const DecodeOutcome&)> done)
{
    FFmpegDecoder::decode(trackPath, [done = std::move(done)](const std::optional<QString>& cafPath, const std::optional<FFmpegDecoder::DecodeError>& error) {
        if (cafPath) {
            done(DecodeOutcome{cafPath, false, {}});
            return;
        }
        using Kind = FFmpegDecoder::DecodeError::Kind;
        // Reached only when there is no copy. Any other error kind leaves this false, yet its
        // description still goes out; with no error at all the text is empty.
        const bool decoderFailed = error && (error->kind == Kind::decodeFailed || error->kind == Kind::secureModeClosed);
        done(DecodeOutcome{std::nullopt, decoderFailed, error ? error->description() : QString()});
    });
}

bool DecodeCacheDecoder::isToolUsable()
{
    return ToolProvisioning::usableURL(QStringLiteral("ffmpeg")).has_value();
}

} // namespace varnel
