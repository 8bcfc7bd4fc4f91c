#pragma once

#include "playback/TransportSource.h"

namespace varnel {

class VideoSession;

// The video session as the shared transport controls see it: every answer read from the
// session at the time of the call, every command passed to it. Publishes the session's
// changes as transportChanged(). Main thread only.
class VideoTransportSource final : public TransportSource {
    Q_OBJECT
public:
    explicit VideoTransportSource(VideoSession& session, QObject* parent = nullptr);

    std::optional<QString> title() const override;
    // The folder's name, with " — 3 of 7" while the queue holds more than one video.
    std::optional<QString> subtitle() const override;
    bool isPlaying() const override;
    bool canSeek() const override { return true; }
    bool canPrevious() const override;
    bool canNext() const override;
    double positionSeconds() const override;
    double durationSeconds() const override;
    // The video volume, 0…1.5.
    double volume() const override;
    void setVolume(double volume) override;
    void togglePlayPause() override;
    void previous() override;
    void next() override;
    // An exact seek to `seconds` (negative as 0); nothing without a player.
    void seek(double seconds) override;

private:
    VideoSession& m_session;
};

} // namespace varnel
