#pragma once

#include "playback/TransportSource.h"

namespace varnel {

// Which player the shared transport controls act on, and the forwarding to it. Holds no state
// of the players: every read and command looks up the active source at the moment of the call.
// Main thread only. The three sources are not owned and must outlive the core.
class NowPlayingHubCore {
public:
    enum class Source { None, Local, Radio, Video };

    NowPlayingHubCore(TransportSource* local, TransportSource* radio, TransportSource* video);

    Source source() const { return m_source; }
    void setSource(Source source) { m_source = source; }
    // Sets the source to Local unless it is Local already.
    void claimLocal();

    // The radio's and the video session's sources, handed in when those players are built.
    void setRadio(TransportSource* radio) { m_radio = radio; }
    void setVideo(TransportSource* video) { m_video = video; }

    TransportSource* local() const { return m_local; }
    TransportSource* radio() const { return m_radio; }
    TransportSource* video() const { return m_video; }
    // Local for both None and Local, Radio for Radio, Video for Video.
    TransportSource& active() const;

    // True when the active source has no title.
    bool isIdle() const;
    std::optional<QString> title() const { return active().title(); }
    std::optional<QString> subtitle() const { return active().subtitle(); }
    bool isPlaying() const { return active().isPlaying(); }
    bool canSeek() const { return active().canSeek(); }
    bool canPrevious() const { return active().canPrevious(); }
    bool canNext() const { return active().canNext(); }
    double positionSeconds() const { return active().positionSeconds(); }
    double durationSeconds() const { return active().durationSeconds(); }
    double volume() const { return active().volume(); }
    // Clamped to 0…1 (a NaN reads as 0) and written to the active source.
    void setVolume(double volume);
    // Reads, changes and writes back the active source's volume in one call.
    void adjustVolume(double delta) { setVolume(volume() + delta); }

    void togglePlayPause() { active().togglePlayPause(); }
    void next() { active().next(); }
    void previous() { active().previous(); }
    void seek(double seconds) { active().seek(seconds); }

private:
    Source m_source = Source::None;
    TransportSource* m_local;
    TransportSource* m_radio;
    TransportSource* m_video;
};

// "" for None, "Library", "Radio", "Video".
QString sourceLabel(NowPlayingHubCore::Source source);

// What the transport controls may show right now.
struct TransportCapabilities {
    bool canPrevious = false;
    bool canNext = false;
    bool canSeek = false;
    // Only while the music player is the claimed source: the queue's shuffle and repeat.
    bool showsShuffleRepeat = false;

    static TransportCapabilities of(const NowPlayingHubCore& core);
    friend bool operator==(const TransportCapabilities&, const TransportCapabilities&) = default;
};

} // namespace varnel
