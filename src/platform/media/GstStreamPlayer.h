#pragma once

#include "platform/media/EqualizerFeed.h"
#include "platform/media/StreamPlayer.h"

#include <memory>

namespace varnel::media {

// StreamPlayer over one GStreamer playbin3, sound only:
//   audio-filter  audioconvert ! equalizer-nbands num-bands=10 ! audioconvert   (the equaliser)
//   audio-sink    autoaudiosink, or a clocked fakesink (tests)
// playbin3, not playbin: only playbin3 takes the newer HLS demuxer, and the older one that
// playbin falls back to follows a remote playlist's file:// segments.
//
// Bus messages and the equaliser's buffer probe run on GStreamer's threads; they become
// queued calls on the main thread in one place (the bridge), which the destructor cuts
// before the pipeline stops. Ready is the first ASYNC_DONE; failed is the first ERROR; ended
// is the first EOS; buffering never changes what the player reports. The equaliser reads the feed's band
// frequencies and gains, one octave wide; the feed's gain over all bands (a video's volume
// boost) is not applied to streams.
class GstStreamPlayer final : public StreamPlayer {
    Q_OBJECT
public:
    struct Options {
        bool silentAudio = false;                 // a clocked fakesink in place of the sound card
        const EqualizerFeed* equalizer = nullptr; // must outlive the player; none: a flat equaliser
    };

    explicit GstStreamPlayer(Options options, QObject* parent = nullptr);
    ~GstStreamPlayer() override;

    void play(const QUrl& url) override;
    void pause() override;
    void resume() override;
    void seekToLiveEdge() override;
    void setVolume(double volume) override;
    double volume() const override { return m_volume; }
    bool isEqualizerActive() const override { return m_equalizerActive; }

    // The text a failed stream reports when GStreamer's own says nothing useful (an empty
    // message, or the generic flow error a refused connection ends in).
    static QString silentFailureText();

    struct Bridge;
    struct Pipeline;

private:
    friend struct Bridge;
    void handleAsyncDone();
    void handleError(const QString& message);
    void handleEndOfStream();
    void handleTitle(const QString& title);
    void handleAudioFlowing();

    Options m_options;
    std::shared_ptr<Bridge> m_bridge;
    std::unique_ptr<Pipeline> m_pipeline;
    double m_volume = 1.0;
    bool m_ready = false;
    bool m_failed = false;
    bool m_ended = false;
    bool m_equalizerActive = false;
    QString m_title;
};

} // namespace varnel::media
