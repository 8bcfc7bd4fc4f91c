#pragma once

#include "playback/TrackDecoder.h"

namespace varnel {

// The media tools' decode cache (FFmpegDecoder) and tool provisioning as the music player's
// TrackDecoder. Main thread only.
class DecodeCacheDecoder final : public TrackDecoder {
public:
    void lookUp(const QString& trackPath, std::function<void(const std::optional<QString>& copy)> done) override;
    // A decoder failure (ffmpeg failed, or Secure Mode closed before the copy was ready) is a
    // decode failure; a missing tool or a file-system error is not.
    void decode(const QString& trackPath, std::function<void(const DecodeOutcome&)> done) override;
    bool isToolUsable() override;
};

} // namespace varnel
